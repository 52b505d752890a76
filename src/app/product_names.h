#pragma once
// The product names the windows, messages and logs show, each written once: the core builds its
// texts from them and the desktop shows them through QString::fromUtf8.
#include <string_view>

namespace orvane {

// This program, as its messages, its tray and its scheduled task name it.
inline constexpr std::string_view AGENT_PRODUCT_NAME = "Orvane Agent";
// The accounting program the agent reads.
inline constexpr std::string_view TALLY_PRODUCT_NAME = "TallyPrime";
// The portal's app, as the tray's tooltip and the first-time setup name it.
inline constexpr std::string_view MOBILE_PRODUCT_NAME = "Orvane Mobile";
// The product the main window is titled with.
inline constexpr std::string_view WINDOW_PRODUCT_NAME = "Nuvaro Pro";
// The tray icon's object name, by which tests and tools find it.
inline constexpr std::string_view TRAY_OBJECT_NAME = "OrvaneAgent";

}  // namespace orvane
