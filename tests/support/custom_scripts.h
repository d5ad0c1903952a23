#pragma once
// The user's custom scripts as the custom-trace dialog keeps them: a
// definition file for each in a scripts folder and the folder's index
// listing them in their order.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "custom_traces/custom_scripts_index.h"
#include "custom_traces/custom_trace_context.h"
#include "custom_traces/custom_trace_definition.h"

namespace ORV::Test {

// One script: its name, its code, what drives it and its id ("ID-<name>"
// when none is given).
struct UserScript {
  UserScript(std::string name, std::string code, std::int32_t scriptType = 0, std::string id = {})
      : name(std::move(name)), code(std::move(code)), scriptType(scriptType), id(std::move(id)) {}
  std::string name;
  std::string code;
  std::int32_t scriptType = 0;
  std::string id;
};

// Writes the scripts into `folder` (made when missing), replacing its index.
// False when a file could not be written.
inline bool WriteCustomScripts(const std::string& folder, const std::vector<UserScript>& scripts) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  Traces::CustomTraceList list;
  for (const UserScript& script : scripts) {
    auto definition = std::make_shared<Traces::CustomTraces>();
    definition->Id = script.id.empty() ? "ID-" + script.name : script.id;
    definition->Name = script.name;
    definition->ScriptType = script.scriptType;
    definition->Code = script.code;
    // The limits and label counts the custom-trace dialog gives a new
    // trace: a range its windows can draw and counts its edits take, so the
    // dialog saves an edit of it.
    definition->MinimumLimit = 0;
    definition->MaximumLimit = 100;
    definition->HorizontalLabels = definition->VerticalLabels = 5;
    definition->FileName = folder + "/" + Traces::ScriptSha256Hex(*definition) + ".xml";
    if (!Traces::WriteCustomTraceXml(*definition, definition->FileName)) return false;
    list.push_back(std::make_shared<Traces::CustomTracesWithLuaContext>());
    list.back()->SetTrace(definition);
  }
  return Traces::WriteCustomScriptsIndex(folder, list, Traces::IndexIds::Written);
}

}  // namespace ORV::Test
