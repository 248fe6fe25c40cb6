#include "backends/web/KeyCodes.h"

namespace platform {

namespace {

struct KeyTranslation {
    std::string_view Code;
    std::uint8_t Set1;
};

// The whole PC keyboard with its international and media keys, after the published USB-to-set-1
// translation, by the names of the browser's key code table. Some keys have had two names: the
// older one (OSLeft, VolumeMute, ...) shares the code on purpose.
constexpr KeyTranslation kTranslations[] = {
    {"Escape", 0x01},
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05}, {"Digit5", 0x06},
    {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09}, {"Digit9", 0x0A}, {"Digit0", 0x0B},
    {"Minus", 0x0C}, {"Equal", 0x0D}, {"Backspace", 0x0E}, {"Tab", 0x0F},
    {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12}, {"KeyR", 0x13}, {"KeyT", 0x14},
    {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17}, {"KeyO", 0x18}, {"KeyP", 0x19},
    {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C}, {"ControlLeft", 0x1D},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21}, {"KeyG", 0x22},
    {"KeyH", 0x23}, {"KeyJ", 0x24}, {"KeyK", 0x25}, {"KeyL", 0x26},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29}, {"ShiftLeft", 0x2A},
    {"Backslash", 0x2B}, // also the ISO keyboard's "#" key, which sits in its place
    {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E}, {"KeyV", 0x2F}, {"KeyB", 0x30},
    {"KeyN", 0x31}, {"KeyM", 0x32},
    {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35}, {"ShiftRight", 0x36},
    {"NumpadMultiply", 0x37}, {"AltLeft", 0x38}, {"Space", 0x39}, {"CapsLock", 0x3A},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"NumLock", 0x45}, {"ScrollLock", 0x46},
    {"Numpad7", 0x47}, {"Numpad8", 0x48}, {"Numpad9", 0x49}, {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B}, {"Numpad5", 0x4C}, {"Numpad6", 0x4D}, {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F}, {"Numpad2", 0x50}, {"Numpad3", 0x51},
    {"Numpad0", 0x52}, {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56}, {"F11", 0x57}, {"F12", 0x58}, {"NumpadEqual", 0x59},
    {"F13", 0x64}, {"F14", 0x65}, {"F15", 0x66}, {"F16", 0x67}, {"F17", 0x68}, {"F18", 0x69},
    {"F19", 0x6A}, {"F20", 0x6B}, {"F21", 0x6C}, {"F22", 0x6D}, {"F23", 0x6E},
    {"KanaMode", 0x70}, {"IntlRo", 0x73}, {"F24", 0x76}, {"Lang4", 0x77}, {"Lang3", 0x78},
    {"Convert", 0x79}, {"NonConvert", 0x7B}, {"IntlYen", 0x7D}, {"NumpadComma", 0x7E},

    // Extended keys: E0 followed by the code, stored at 0x80 + code.
    {"MediaTrackPrevious", 0x90}, {"MediaTrackNext", 0x99},
    {"NumpadEnter", 0x9C}, {"ControlRight", 0x9D},
    {"AudioVolumeMute", 0xA0}, {"VolumeMute", 0xA0}, {"LaunchApp2", 0xA1},
    {"MediaPlayPause", 0xA2}, {"MediaStop", 0xA4},
    {"AudioVolumeDown", 0xAE}, {"VolumeDown", 0xAE}, {"AudioVolumeUp", 0xB0}, {"VolumeUp", 0xB0},
    {"BrowserHome", 0xB2}, {"NumpadDivide", 0xB5}, {"PrintScreen", 0xB7}, {"AltRight", 0xB8},
    {"Pause", 0xC5}, // E1 1D 45 on the wire; kept where DirectInput keeps it
    {"Home", 0xC7}, {"ArrowUp", 0xC8}, {"PageUp", 0xC9}, {"ArrowLeft", 0xCB}, {"ArrowRight", 0xCD},
    {"End", 0xCF}, {"ArrowDown", 0xD0}, {"PageDown", 0xD1}, {"Insert", 0xD2}, {"Delete", 0xD3},
    {"MetaLeft", 0xDB}, {"OSLeft", 0xDB}, {"MetaRight", 0xDC}, {"OSRight", 0xDC},
    {"ContextMenu", 0xDD}, {"Power", 0xDE}, {"Sleep", 0xDF}, {"WakeUp", 0xE3},
    {"BrowserSearch", 0xE5}, {"BrowserFavorites", 0xE6}, {"BrowserRefresh", 0xE7},
    {"BrowserStop", 0xE8}, {"BrowserForward", 0xE9}, {"BrowserBack", 0xEA},
    {"LaunchApp1", 0xEB}, {"LaunchMail", 0xEC}, {"MediaSelect", 0xED},
    // The Korean keys send single bytes without a release code.
    {"Lang2", 0xF1}, {"Lang1", 0xF2},
};

} // namespace

std::uint8_t Set1ScanCodeOfKey(std::string_view code)
{
    for (const KeyTranslation& key : kTranslations)
        if (key.Code == code)
            return key.Set1;
    return 0;
}

std::string_view KeyOfSet1ScanCode(std::uint8_t set1)
{
    for (const KeyTranslation& key : kTranslations)
        if (key.Set1 == set1)
            return key.Code;
    return {};
}

std::string KnownKeyCodes()
{
    std::string names;
    for (const KeyTranslation& key : kTranslations) {
        if (!names.empty())
            names += ' ';
        names += key.Code;
    }
    return names;
}

} // namespace platform
