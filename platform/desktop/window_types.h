#pragma once

#include <cstdint>

namespace platform {

// Window levels; the window list reports a window's level as its layer.
namespace WindowLevel {
inline constexpr int Normal = 0;
inline constexpr int Floating = 3;
inline constexpr int ModalPanel = 8;
inline constexpr int MainMenu = 24;
inline constexpr int Status = 25;
inline constexpr int PopUpMenu = 101;
inline constexpr int ScreenSaver = 1000;
}  // namespace WindowLevel

// Style mask bits.
namespace WindowStyle {
inline constexpr std::uint32_t Borderless = 0;
inline constexpr std::uint32_t Titled = 1u << 0;
inline constexpr std::uint32_t Closable = 1u << 1;
inline constexpr std::uint32_t Miniaturizable = 1u << 2;
inline constexpr std::uint32_t Resizable = 1u << 3;
inline constexpr std::uint32_t UtilityWindow = 1u << 4;
inline constexpr std::uint32_t DocModalWindow = 1u << 6;
inline constexpr std::uint32_t NonactivatingPanel = 1u << 7;
inline constexpr std::uint32_t FullSizeContentView = 1u << 15;
}  // namespace WindowStyle

// Collection behaviour bits: how a window takes part in Spaces and full-screen mode.
namespace WindowCollection {
inline constexpr std::uint32_t Default = 0;
inline constexpr std::uint32_t CanJoinAllSpaces = 1u << 0;
inline constexpr std::uint32_t MoveToActiveSpace = 1u << 1;
inline constexpr std::uint32_t Managed = 1u << 2;
inline constexpr std::uint32_t Transient = 1u << 3;
inline constexpr std::uint32_t Stationary = 1u << 4;
inline constexpr std::uint32_t FullScreenPrimary = 1u << 7;
inline constexpr std::uint32_t FullScreenAuxiliary = 1u << 8;
}  // namespace WindowCollection

enum class BackingStoreType { Retained = 0, Nonretained = 1, Buffered = 2 };
enum class TitleVisibility { Visible = 0, Hidden = 1 };
enum class AnimationBehavior { Default = 0, None = 2, DocumentWindow = 3, UtilityWindow = 4, AlertPanel = 5 };
enum class WindowButtonKind { Close = 0, Miniaturize = 1, Zoom = 2 };

// One of the three buttons of a title bar.
struct WindowButton {
    bool isHidden = false;
};

}  // namespace platform
