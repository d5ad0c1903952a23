#pragma once
// "Tarvix.xml": the windows that were open when the settings were exported.
//
//   <OpenViews>
//     <Views> <Action>Yes|No</Action> <Data>Yes|No</Data> </Views>
//     <Traces> <Trace camera="c" zone="z">trace code</Trace> ... </Traces>
//
// A window of a custom trace carries the definition of the trace it shows,
// as the experiment file's windows do, after its code:
//   <Trace camera="c" zone="z">221<CustomTrace>definition</CustomTrace></Trace>
// (the definition file's "Trace" element), because custom traces are
// numbered by their place in the user's scripts, which an import and every
// edit of the scripts change: the number alone may name another trace by the
// time the window is reopened.
//
// The import copies the file into the program's data folder; the next
// start-up reopens those windows once and deletes the file.
#include <string>

#include "core/experiment/trace_window_host.h"

namespace ORV {

class ExperimentData;

// Trace elements beyond this many are not reopened.
inline constexpr int kMaxReopenedTraceWindows = 64;
// Cameras are numbered 0-3.
inline constexpr int kMaxCameraCount = 4;

// "<data folder>/Orvanta/Tarvix 5/Tarvix.xml".
std::string OpenViewsFilePath();

// Writes the host's sheets and trace windows, each custom trace's window
// with the definition the window gives (TraceWindowState::customTrace): 0,
// or -1 when the file can't be saved.
int WriteOpenViewsXml(const TraceWindowHost& host, const std::string& path);

// Reopens what the file at `path` records, then deletes the file (also when
// it does not parse). Trace elements whose code is neither a built-in kind
// nor a custom trace identity are refused before a window is opened for
// them; a camera outside 0-3 is not set, and a zone other than 1-4 (or
// none given) sets no zone, so that a camera trace follows the camera's
// first zone.
// A custom trace's window shows the trace its definition is of: the user's
// script it was (ExperimentData::IdentityOf, wherever the scripts put it
// now), or the definition, which the record then holds; never another
// script that took its name. Without a definition that reads, or without a
// record, the window opens showing no trace rather than whatever its number
// names now.
void ReadOpenViewsXml(TraceWindowHost& host, const std::string& path, ExperimentData* record = nullptr);

}  // namespace ORV
