#pragma once
// The button that cancels a device wait: its presses are the one input the
// wait lets through (platform::InputPassThrough).
#include "platform/keys.h"

class QAbstractButton;

// Accepts, while `button` is enabled and shown, a left-button press, release
// or double click on it, on its way through the window too (the window passes
// a press on to the widget under the pointer, a release to the widget the
// press went to), and its mnemonic.
platform::InputPassThrough::Filter PressesOf(QAbstractButton* button);
