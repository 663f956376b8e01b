// X keysyms to Windows virtual-key codes (internal to platform/).
#pragma once

// The VK code of a keysym, 0 for keys the programs do not know.
unsigned KeysymToVirtualKey(unsigned long keysym);
// VK_LSHIFT to VK_RMENU for a modifier key of one side, 0 for other keys.
unsigned KeysymToSidedVirtualKey(unsigned long keysym);
