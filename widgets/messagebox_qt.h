#pragma once
// Shows the program's message boxes as real windows.
namespace gui {
void InstallQtMessageBoxes();
}
