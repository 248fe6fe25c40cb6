// Which scene the shell shows: the title (the text it was given) or the sandbox, and Tab to switch
// between them while the program runs; the sandbox is kept while the title shows.

#include "diagnostics/DXTools.h"
#include "world/engine/ScanCodes.h"
#include "world/scene/Sandkasten.h"
#include "shell/Shell.h"

std::unique_ptr<TMasseEngine> TShell::BuildScene(bool sandbox)
{
    if (sandbox)
        return std::make_unique<TSandkasten>(*communication_, random_);
    if (options_.MakeScene)
        return options_.MakeScene(*communication_, random_);
    return std::make_unique<TMenu1>(*communication_, random_, options_.TitleText);
}

void TShell::ShowScene(bool sandbox)
{
    // The sandbox is kept while the title shows and comes back as it was left; the title is built
    // anew each time (before the one shown goes).
    std::unique_ptr<TMasseEngine> next = sandbox && keptSandbox_ ? std::move(keptSandbox_) : BuildScene(sandbox);
    if (sandboxShown_)
        keptSandbox_ = std::move(scene_);
    scene_ = std::move(next);
    if (sandbox != sandboxShown_)
        HoldMouse(!sandbox);
    sandboxShown_ = sandbox;
    platform_.WantTypedText(sandbox);
}

// The title reads the mouse's relative motion from a held (captured) mouse; the sandbox wants the
// pointer where it is over the picture, which a target reports only while the mouse is free. The
// device is let go of and taken again with the other sharing, as DirectInput asks.
void TShell::HoldMouse(bool hold)
{
    using namespace platform;
    CheckDXResult(mouse_->Unacquire());
    CheckDXResult(mouse_->SetCooperativeLevel(*window_, (hold ? kInputExclusive : kInputNonExclusive) | kInputForeground));
    CheckDXResult(mouse_->Acquire());
}

// Each press of Tab switches once, however many came within one frame.
void TShell::SwitchSceneOnTab()
{
    for (int press = 0; press < communication_->KeyPresses[kScanTab]; ++press) {
        // The title draws its heights and colours from the run's seed again: it comes back as it began.
        if (sandboxShown_)
            random_.Seed(seed_);
        ShowScene(!sandboxShown_);
    }
}
