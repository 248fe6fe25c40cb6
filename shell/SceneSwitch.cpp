// Which scene the shell shows: the title (the text it was given) or the sandbox, and Tab to switch
// between them while the program runs.

#include "engine/ScanCodes.h"
#include "scene/Sandkasten.h"
#include "shell/Shell.h"

std::unique_ptr<TMasseEngine> TShell::BuildScene(bool sandbox)
{
    if (sandbox)
        return std::make_unique<TSandkasten>(*communication_, zufall_);
    if (options_.MakeScene)
        return options_.MakeScene(*communication_, zufall_);
    return std::make_unique<TMenu1>(*communication_, zufall_, options_.TitleText);
}

void TShell::ShowScene(bool sandbox)
{
    scene_ = BuildScene(sandbox); // built before the one shown goes, which it replaces
    sandboxShown_ = sandbox;
    platform_.WantTypedText(sandbox);
}

// Each press of Tab switches once, however many came within one frame.
void TShell::SwitchSceneOnTab()
{
    for (int press = 0; press < communication_->KeyPresses[kScanTab]; ++press) {
        // The title draws its heights and colours from the run's seed again: it comes back as it began.
        if (sandboxShown_)
            zufall_.Seed(seed_);
        ShowScene(!sandboxShown_);
    }
}
