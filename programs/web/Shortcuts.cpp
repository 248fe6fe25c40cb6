/*
 * Builds one text from the sandbox's key table, turning each binding's scan code into a key name
 * and its modifier rule into two entries, one or none.
 */
#include "programs/web/Shortcuts.h"

#include "backends/web/KeyCodes.h"
#include "world/scene/SandkastenTasten.h"

std::string SandboxShortcuts()
{
    std::string list;
    const auto add = [&list](bool shift, std::string_view code) {
        if (!list.empty())
            list += ' ';
        list += shift ? "Ctrl+Shift+" : "Ctrl+";
        list += code;
    };
    for (const TTastenBelegung& belegung : kSandkastenTasten) {
        const std::string_view code = platform::KeyOfSet1ScanCode(belegung.Taste);
        switch (belegung.Mit) {
        // Shift is left open here, so KeyZ yields both Ctrl+KeyZ and Ctrl+Shift+KeyZ.
        case TMit::Strg: add(false, code); add(true, code); break;
        case TMit::StrgOhneUmschalt: add(false, code); break;
        case TMit::StrgUmschalt: add(true, code); break;
        default: break; // keys without Ctrl are not the browser's shortcuts
        }
    }
    return list;
}
