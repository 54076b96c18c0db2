// The LV2 names of TolvaLite, chosen once here and never changed: hosts store them in sessions
// and presets. The plug-in description is generated from this file, so the code and the TTL
// cannot disagree.
#pragma once

#define ZK_LV2_URI_BASE "https://lv2.zelvik.audio/tolvalite"

namespace zk::lv2 {

inline constexpr char kBundleFolder[] = "tolvalite.lv2";
inline constexpr char kBinaryFile[] = "tolvalite.so";
inline constexpr char kDescriptionFile[] = "tolvalite.ttl";
// The panel's UI: its binary in a folder of its own, so that the bundle's Resources folder
// beside that folder is where the panel looks for its fonts.
inline constexpr char kUiBinaryFile[] = "ui/tolvalite_ui.so";
inline constexpr char kUiDescriptionFile[] = "tolvalite_ui.ttl";

inline constexpr char kMonoUri[] = ZK_LV2_URI_BASE "/mono";
inline constexpr char kStereoUri[] = ZK_LV2_URI_BASE "/stereo";
// The LV2 UI that shows the panel, for both plug-ins.
inline constexpr char kUiUri[] = ZK_LV2_URI_BASE "/ui";
// Keys of the saved knob values: this prefix and the knob's port symbol ("...#bass").
inline constexpr char kStateKeyPrefix[] = ZK_LV2_URI_BASE "/state#";

} // namespace zk::lv2
