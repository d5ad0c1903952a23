/*
 * Reads, checks and writes the XML file of one custom trace definition, and makes the id, creation
 * date and digest that go with it. ParseCustomTraceXml fills a local record and moves it into the
 * caller's only after every check has passed, so a refused text leaves the caller's record as it
 * was. Constants pass through the fixed 50-byte fields of CustomTraceConstant by way of SetField
 * and FieldText. FormatCustomTraceXml writes the element layout that the parser reads back, with
 * the constant types as numbers and Code in Base64. ReadCustomTraceXml wraps the parser with file
 * checks and always returns a record.
 */
#include "custom_traces/custom_trace_definition.h"

#include <botan/base64.h>
#include <botan/exceptn.h>
#include <botan/hash.h>
#include <botan/hex.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <pugixml.hpp>
#include <random>

#include "platform/os/folders.h"
#include "platform/os/number_text.h"

namespace ORV::Traces {

namespace {

std::string_view FieldText(const char (&field)[CustomTraceConstant::kTextSize]) {
  // The view ends at the first NUL and never takes in the last byte, so an array with no
  // terminator still gives at most 49 bytes.
  return std::string_view(field, strnlen(field, CustomTraceConstant::kTextSize - 1));
}

bool SetField(char (&field)[CustomTraceConstant::kTextSize], std::string_view value) {
  // A NUL is refused because FieldText stops at it: "ab", NUL, "c" would read back as "ab".
  // Zeroing the whole array first keeps the tail zero, which matters to the defaulted operator==
  // because it compares the full arrays.
  if (value.size() >= CustomTraceConstant::kTextSize || value.find('\0') != std::string_view::npos) return false;
  std::memset(field, 0, sizeof field);
  std::memcpy(field, value.data(), value.size());
  return true;
}

// A 32-bit signed decimal, read like atoi and clamped to the range; empty
// text gives the default.
std::int32_t ReadInt32(const char* text, std::int32_t fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  const long long v = OS::LeadingInt(text);
  // The clamp works on the long long result, so a number outside the int32 range ends at the
  // nearer bound instead of wrapping.
  return static_cast<std::int32_t>(
      std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ChildInt(pugi::xml_node parent, const char* name, std::int32_t fallback) {
  // A missing child gives pugixml's empty text, so a missing element and an empty one both get the
  // fallback.
  return ReadInt32(parent.child(name).text().get(), fallback);
}

bool ChildBool(pugi::xml_node parent, const char* name, bool fallback) {
  return parent.child(name).text().as_bool(fallback);
}

std::int32_t ConstantType(std::string_view text) {
  const auto number = OS::ParseInt(text);
  // Both the words and the numbers are accepted, and FormatCustomTraceXml writes the number, so
  // "2" and "string" both give kString. Text such as "float" or "3" gives kUnknown, whose value
  // ReadConstants then reads as an integer.
  if (text == "integer" || (number && *number == CustomTraceConstant::kInteger)) return CustomTraceConstant::kInteger;
  if (text == "string" || (number && *number == CustomTraceConstant::kString)) return CustomTraceConstant::kString;
  return CustomTraceConstant::kUnknown;
}

// Standard Base64 with padding; white space is ignored, but a text whose
// length is not a whole number of 4-character groups (a cut-off file) is
// refused rather than decoded with made-up padding.
bool DecodeBase64(std::string_view text, std::string& out) {
  const auto significant =
      std::count_if(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
  // For example, 7 significant characters are refused here, while 8 go on to Botan.
  if (significant % 4 != 0) return false;
  // The size comes from the whole text, white space included, so it is an upper bound; the resize
  // below trims it to the decoded count.
  out.assign(Botan::base64_decode_max_output(text.size()), '\0');
  try {
    const std::size_t n =
        Botan::base64_decode(reinterpret_cast<std::uint8_t*>(out.data()), text.data(), text.size(), true);
    out.resize(n);
    return true;
  } catch (const Botan::Exception&) {
    out.clear();
    return false;
  }
}

bool ReadConstants(pugi::xml_node constants, std::vector<CustomTraceConstant>& out, std::string& error) {
  for (pugi::xml_node node : constants.children("Constant")) {
    // The check comes before each push, so exactly kMaxConstants constants pass and the next one
    // is refused.
    if (out.size() == kMaxConstants) {
      error = "more than " + OS::FormatInt(kMaxConstants) + " constants";
      return false;
    }
    CustomTraceConstant c;
    const std::string_view name = node.attribute("name").value();
    if (!c.SetName(name)) {
      // The name is cut to 60 bytes so an oversized attribute cannot swell the message. A missing
      // name attribute gives empty text, which SetName accepts.
      error = "the constant name \"" + std::string(name.substr(0, 60)) + "\" is longer than 49 bytes";
      return false;
    }
    c.type = ConstantType(node.attribute("type").value());
    const char* value = node.attribute("value").value();
    if (c.type == CustomTraceConstant::kString) {
      if (!c.SetText(value)) {
        error = "the text of the constant \"" + std::string(name) + "\" is longer than 49 bytes";
        return false;
      }
    } else {
      // Every type but kString, kUnknown included, reads its value as an int32, with 0 when the
      // value is missing or empty.
      c.integer = ReadInt32(value, 0);
    }
    out.push_back(c);
  }
  return true;
}

// Collects pugixml's output in memory so FormatCustomTraceXml can return it as one string.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void AddText(pugi::xml_node parent, const char* name, std::string_view value) {
  // The copy supplies the terminated string that pugixml's text setter takes.
  parent.append_child(name).text().set(std::string(value).c_str());
}

}  // namespace

std::string_view CustomTraceConstant::Name() const { return FieldText(name); }
std::string_view CustomTraceConstant::Text() const { return FieldText(text); }
bool CustomTraceConstant::SetName(std::string_view value) { return SetField(name, value); }
bool CustomTraceConstant::SetText(std::string_view value) { return SetField(text, value); }

bool SameScript(const CustomTraces* x, const CustomTraces* y) {
  if (x == nullptr || y == nullptr) return x == y;
  // Once either side has an id, only ids decide, so a definition with an id never matches one
  // without, even when name and code agree.
  if (!x->Id.empty() || !y->Id.empty()) return x->Id == y->Id;
  return x->Name == y->Name && x->Code == y->Code;
}

bool FitsExperimentFile(const CustomTraces& trace) {
  for (const std::string* text : {&trace.Id, &trace.Name, &trace.CreationDate, &trace.UnitTypeString, &trace.Code})
    if (text->size() > kMaxStoredDefinitionTextBytes) return false;
  return true;
}

std::string ScriptSha256Hex(const CustomTraces& trace) {
  auto hash = Botan::HashFunction::create_or_throw("SHA-256");
  hash->update(reinterpret_cast<const std::uint8_t*>(trace.Id.data()), trace.Id.size());
  // Only Id and Code feed the digest, so edits to the name, constants or configuration keep the
  // same hex text.
  hash->update(reinterpret_cast<const std::uint8_t*>(trace.Code.data()), trace.Code.size());
  const auto digest = hash->final();
  return Botan::hex_encode(digest.data(), digest.size(), true);
}

bool ParseCustomTraceXml(std::string_view xml, CustomTraces& trace, std::string& error) {
  // The size is checked before parsing so that an oversized text never reaches pugixml; 16 << 20
  // shifted right by 20 prints as 16.
  if (xml.size() > kMaxDefinitionFileBytes) {
    error = "the file is larger than " + OS::FormatInt(kMaxDefinitionFileBytes >> 20) + " MiB";
    return false;
  }
  pugi::xml_document doc;
  // Keep a text that is only white space (a name of blanks) when it is the
  // element's only content; indentation between elements is still dropped.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
  if (!parsed) {
    error = std::string("the XML is not well-formed (") + parsed.description() + " at byte " +
            OS::FormatInt(parsed.offset) + ")";
    return false;
  }
  const pugi::xml_node root = doc.child("Trace");
  if (!root) {
    error = "the file is not a custom-trace definition (no \"Trace\" element)";
    return false;
  }

  CustomTraces read;
  if (!ReadConstants(root.child("Constants"), read.Constants, error)) return false;
  // A missing Script or Code element gives empty text, which has 0 significant characters and so
  // decodes to an empty Code instead of failing.
  if (!DecodeBase64(root.child("Script").child("Code").text().get(), read.Code)) {
    error = "the script code is not valid Base64";
    return false;
  }
  read.Id = root.child("Id").text().get();
  read.Name = root.child("Name").text().get();
  read.CreationDate = root.child("CreationDate").text().get();
  const pugi::xml_node config = root.child("Config");
  read.UnitType = ChildInt(config, "UnitType", 0);
  read.UnitTypeString = config.child("UnitTypeString").text().get();
  read.ScriptType = ChildInt(config, "ScriptType", 0);
  read.MinimumLimit = ChildInt(config, "MinimumLimit", 0);
  // These defaults apply to a missing or empty element, and several differ from the struct's
  // zeros: MaximumLimit 100, labels 10 and 5, ShowUnit true.
  read.MaximumLimit = ChildInt(config, "MaximumLimit", 100);
  read.HorizontalLabels = ChildInt(config, "HorizontalLabels", 10);
  read.VerticalLabels = ChildInt(config, "VerticalLabels", 5);
  read.ShowUnit = ChildBool(config, "ShowUnit", true);
  read.AutoRange = ChildBool(config, "AutoRange", false);
  read.Stored = true;
  // FileName is the one field the parser does not own, so it is carried over from the caller's
  // record.
  read.FileName = std::move(trace.FileName);
  trace = std::move(read);
  return true;
}

std::shared_ptr<CustomTraces> ReadCustomTraceXml(const std::string& path, std::string* error) {
  auto trace = std::make_shared<CustomTraces>();
  trace->FileName = path;
  std::string why;
  std::string text;
  std::error_code ec;
  // Passing ec keeps a filesystem error from throwing; such an error then reads as "not a regular
  // file".
  if (!std::filesystem::is_regular_file(path, ec)) {
    why = "the file does not exist or is not a regular file";
  } else if (!OS::ReadFile(path, text, kMaxDefinitionFileBytes)) {
    why = "the file cannot be read or is larger than " + OS::FormatInt(kMaxDefinitionFileBytes >> 20) + " MiB";
  } else {
    // The result is not needed here. On failure the record stays as created and `why` holds the
    // reason, and on success `why` stays empty, so an empty *error means the read succeeded.
    ParseCustomTraceXml(text, *trace, why);
  }
  if (error != nullptr) *error = why;
  return trace;
}

std::string NewCustomTraceId() {
  std::random_device device;
  std::uint8_t b[16];
  // Four 32-bit draws fill the 16 bytes, each copied in native byte order.
  for (std::size_t i = 0; i < sizeof b; i += 4) {
    const std::uint32_t r = device();
    std::memcpy(b + i, &r, 4);
  }
  // These two masks make the 13th hex digit of the text always 4, and the 17th one of 8, 9, A or
  // B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // the standard variant
  // 32 hex digits plus 4 dashes make 36 characters, plus the terminator.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::string FormatCreationDate(std::time_t time) {
  std::tm local{};
  // If the conversion fails, the creation date is empty text.
  if (localtime_r(&time, &local) == nullptr) return {};
  char text[64];
  // strftime returns 0 when the text does not fit, which gives an empty string; the format needs
  // about 24 characters with an offset such as +0200.
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return std::string(text, n);
}

std::string FormatCustomTraceXml(const CustomTraces& trace) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Trace");
  // The version attribute and the empty Type element are written, but the parser reads neither of
  // them.
  root.append_attribute("version") = 1;
  root.append_child("Type");
  AddText(root, "Id", trace.Id);
  AddText(root, "Name", trace.Name);
  AddText(root, "CreationDate", trace.CreationDate);
  pugi::xml_node constants = root.append_child("Constants");
  for (const CustomTraceConstant& c : trace.Constants) {
    pugi::xml_node node = constants.append_child("Constant");
    node.append_attribute("name") = std::string(c.Name()).c_str();
    node.append_attribute("type") = OS::FormatInt(c.type).c_str();
    // A kUnknown constant writes its integer, which ParseCustomTraceXml reads back as an integer
    // of type kUnknown.
    node.append_attribute("value") =
        (c.type == CustomTraceConstant::kString ? std::string(c.Text()) : OS::FormatInt(c.integer)).c_str();
  }
  pugi::xml_node config = root.append_child("Config");
  AddText(config, "UnitType", OS::FormatInt(trace.UnitType));
  AddText(config, "UnitTypeString", trace.UnitTypeString);
  AddText(config, "ScriptType", OS::FormatInt(trace.ScriptType));
  AddText(config, "MinimumLimit", OS::FormatInt(trace.MinimumLimit));
  AddText(config, "MaximumLimit", OS::FormatInt(trace.MaximumLimit));
  AddText(config, "HorizontalLabels", OS::FormatInt(trace.HorizontalLabels));
  AddText(config, "VerticalLabels", OS::FormatInt(trace.VerticalLabels));
  AddText(config, "ShowUnit", trace.ShowUnit ? "true" : "false");
  AddText(config, "AutoRange", trace.AutoRange ? "true" : "false");
  // Botan writes the Base64 as one line with padding, which DecodeBase64 accepts whole.
  AddText(root.append_child("Script"), "Code",
          Botan::base64_encode(reinterpret_cast<const std::uint8_t*>(trace.Code.data()), trace.Code.size()));

  StringWriter out;
  // pugixml's default format adds the XML declaration and one tab per level of depth.
  doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
  return std::move(out.text);
}

bool WriteCustomTraceXml(const CustomTraces& trace, const std::string& path) {
  // The whole text is built in memory before any file is touched.
  return OS::AtomicWriteFile(path, FormatCustomTraceXml(trace));
}

}  // namespace ORV::Traces
