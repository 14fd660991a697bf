#pragma once
// Parts of the program that bind a large library (the desktop's key store, the
// network, the printer) are modules of their own, loaded when first used, so
// that these libraries are not loaded and relocated at every start.
namespace platform {

// The entry point `symbol` of the module file `fileName`, which lies beside the
// program or in the build's module folder; nullptr when the module or its entry
// point is missing. A module stays loaded once found.
void* ModuleEntry(const char* fileName, const char* symbol);

} // namespace platform
