#pragma once
// Keyboard and mouse as the frame loop reads them: a held-key table indexed by
// DirectInput scan code, the mouse buttons, the pointer inside the 3D view and
// the relative motion and wheel gathered since the last read. The window layer
// fills it from window-system events; unattended runs fill it from their script.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace voxmire::platform {

// DirectInput scan codes of the keys the program reads.
namespace key {
inline constexpr int Escape = 0x01;
inline constexpr int W = 0x11;
inline constexpr int E = 0x12;
inline constexpr int R = 0x13;
inline constexpr int T = 0x14;
inline constexpr int U = 0x16;
inline constexpr int I = 0x17;
inline constexpr int O = 0x18;
inline constexpr int P = 0x19;
inline constexpr int Return = 0x1C;
inline constexpr int LeftControl = 0x1D;
inline constexpr int A = 0x1E;
inline constexpr int S = 0x1F;
inline constexpr int D = 0x20;
inline constexpr int F = 0x21;
inline constexpr int G = 0x22;
inline constexpr int J = 0x24;
inline constexpr int K = 0x25;
inline constexpr int L = 0x26;
inline constexpr int LeftShift = 0x2A;
inline constexpr int M = 0x32;
inline constexpr int Up = 0xC8;
inline constexpr int Left = 0xCB;
inline constexpr int Right = 0xCD;
inline constexpr int Down = 0xD0;
}  // namespace key

// Scan code of a key name as scripts write it ("W", "LSHIFT", "RETURN", ...);
// covers letters, digits, the arrows and the usual named keys.
std::optional<int> ScanCodeFromName(std::string_view name);

enum class MouseButton { Primary = 1, Secondary = 2, Middle = 3 };

struct InputState {
    std::array<bool, 256> keyHeld{};
    std::array<bool, 4> buttonHeld{};  // indexed by MouseButton
    bool keyboardActive = true;        // false while the window is not active
    int pointerX = 0;                  // pointer inside the 3D view, pixels
    int pointerY = 0;
    int motionX = 0;  // relative motion since the last TakeMotion
    int motionY = 0;
    int wheel = 0;  // wheel steps since the last TakeMotion

    bool held(int scanCode) const { return scanCode >= 0 && scanCode < 256 && keyHeld[scanCode]; }
    bool button(MouseButton b) const { return buttonHeld[static_cast<int>(b)]; }
    void discardMotion() { motionX = motionY = wheel = 0; }
};

}  // namespace voxmire::platform
