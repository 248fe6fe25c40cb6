#pragma once
// The page leaves Ctrl and Meta shortcuts to the browser, but for the sandbox's own: their list is
// made from the sandbox's key table, so a binding added there reaches the page's program too.

#include <string>

// "Ctrl+KeyZ Ctrl+Shift+KeyZ ...": every Ctrl shortcut of the sandbox by KeyboardEvent.code, with
// Shift where the binding takes it, separated by spaces.
std::string SandboxShortcuts();
