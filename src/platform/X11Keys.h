// X keysyms to Windows virtual-key codes (internal to platform/).
#pragma once

// The VK code of a keysym, 0 for keys the programs do not know.
unsigned KeysymToVirtualKey(unsigned long keysym);
