#pragma once

// Message texts more than one window shows.

namespace veltrane {

inline constexpr const char* kAnalysisRunningMessage = "The analyzing is in progress. It must be finished first.";
inline constexpr const char* kOverwriteQuestion = "The file you specified exists. Do you want to overwrite it?";

} // namespace veltrane
