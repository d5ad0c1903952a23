/*
 * Fits the trace glue's host to the application. The data sheet is the `CDataView` shown in a
 * child frame that the document templates return, wrapped in one reused `DataViewRows`. Command
 * texts and messages to the user go through callbacks given at construction.
 */
#include "shell/glue/ui/document_glue_host.h"

#include "core/experiment/session_records.h"
#include "platform/ui/document_area.h"
#include "shell/app/document_templates.h"
#include "views/data_sheet/ui/data_view.h"

namespace ORV::Shell {

void DataViewRows::AddMeasurementRow(const CalculationData& r) {
  view_.AddMeasurementRow(r.kind, r.traceKind, r.zone, r.value, r.selectionStart, r.selectionEnd, r.group, r.comment,
                          r.count, -1, r.sd, r.standardError);
}

void DataViewRows::Refresh() { view_.Refresh(); }

DocumentGlueHost::DocumentGlueHost(DocumentTemplates& templates, CommandText setCommandText, TellUser tell)
    : templates_(templates), setCommandText_(std::move(setCommandText)), tell_(std::move(tell)) {}

DataSheetRows* DocumentGlueHost::RowsOf(UI::CChildFrame* frame) {
  // A null frame, or a frame whose widget is not a `CDataView`, gives null.
  auto* view = frame ? dynamic_cast<Views::CDataView*>(frame->widget()) : nullptr;
  if (!view) return nullptr;
  // `emplace` replaces any earlier wrapper in the same storage. A pointer returned by an earlier
  // call then refers to this view.
  rows_.emplace(*view);
  return &*rows_;
}

DataSheetRows* DocumentGlueHost::DataSheet() { return RowsOf(templates_.DataSheetDocument()); }

DataSheetRows* DocumentGlueHost::OpenDataSheet() {
  return RowsOf(templates_.OpenDocument(DocumentKind::DataSheet, true));
}

bool DocumentGlueHost::SetCommandText(std::uint32_t id, const std::string& text) {
  // False when no callback was given, otherwise the callback's answer.
  return setCommandText_ && setCommandText_(id, text);
}

void DocumentGlueHost::Tell(const std::string& text) {
  if (tell_) tell_(text);
}

}  // namespace ORV::Shell
