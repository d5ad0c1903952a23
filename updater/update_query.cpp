/*
 * Asks the update service over SOAP for the updates of the configured product, parses the reply
 * into FreshetUpdate records and keeps those newer than what is installed. CheckForUpdates drives
 * it: it lists the installed products, calls QueryAvailableUpdates (HttpPost of BuildQueryBody,
 * then ParseQueryReply and ParseUpdates) and filters the offer with IsNewerThanInstalled, also
 * picking out the entry for the settings' own product. A negative query result counts as a failed
 * query. RecordInstalledUpdate writes an installed update back to the installed-products store
 * under a product code it chooses.
 */
#include "updater/update_query.h"

#include <array>
#include <climits>
#include <cstdio>
#include <tuple>

#include "core/base/event_log.h"
#include "platform/os/number_text.h"
#include "platform/os/text.h"
#include "platform/os/xml_escape.h"
#include "updater/http_post.h"

namespace ORV::Freshet {

namespace {

// Clamps what OS::LeadingInt gives into 32 bits: 5000000000 becomes 2147483647.
std::int32_t LeadingInt32(std::string_view text) {
  const long long v = OS::LeadingInt(text);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Drops a namespace prefix: "soap12:Fault" becomes "Fault"; a name without a colon is returned as
// it is.
std::string_view LocalName(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// A product id without the braces a GUID may be written with.
std::string_view BareId(std::string_view id) {
  // "{abc}" becomes "abc"; a lone "{" is kept as it is, and "{}" becomes empty.
  if (id.size() >= 2 && id.front() == '{' && id.back() == '}') id = id.substr(1, id.size() - 2);
  return id;
}

// Skips nodes that are not elements, such as comments, and returns a null node when there is no
// element child.
pugi::xml_node FirstElementChild(const pugi::xml_node& node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

// The fault's reason text, for the message.
std::string FaultReason(const pugi::xml_node& fault) {
  // The first Text child of the first Reason child, matched without namespace prefixes; empty when
  // either is absent.
  for (pugi::xml_node c : fault.children()) {
    if (LocalName(c.name()) != "Reason") continue;
    for (pugi::xml_node t : c.children())
      if (LocalName(t.name()) == "Text") return t.text().get();
  }
  return {};
}

}  // namespace

// The first installed product whose name matches without regard to case decides. Major, minor and
// revision are compared in order, and build is ignored: 2.1.0 beats 2.0.9, while equal versions
// are not newer. An update with no installed match counts as newer.
bool IsNewerThanInstalled(const FreshetUpdate& update, const std::vector<InstalledProduct>& installed) {
  for (const InstalledProduct& p : installed) {
    if (OS::EqualsNoCase(p.productName, update.productName))
      return std::tie(update.major, update.minor, update.revision) > std::tie(p.major, p.minor, p.third);
  }
  return true;
}

bool SameProductId(std::string_view a, std::string_view b) { return OS::EqualsNoCase(BareId(a), BareId(b)); }

bool RecordInstalledUpdate(OS::InstalledProducts& installed, const FreshetUpdate& update) {
  // The record that IsNewerThanInstalled compares the update with, or a new
  // one under the update's id.
  std::string code;
  // The same case-insensitive name match as IsNewerThanInstalled, so the record written is the one
  // the next comparison reads.
  for (const OS::InstalledProductEntry& e : installed.Enumerate()) {
    if (!e.productName.empty() && OS::EqualsNoCase(e.productName, update.productName)) {
      code = e.productCode;
      break;
    }
  }
  // Without a matching record, the code is the bare product id in braces, "abc" becoming "{abc}";
  // then the installer id; then the product name.
  if (const std::string_view bare = BareId(update.productId); code.empty() && !bare.empty()) {
    code.append("{").append(bare).append("}");
  }
  if (code.empty()) code = !update.windowsInstallerId.empty() ? update.windowsInstallerId : update.productName;
  const std::string version = std::to_string(update.major) + "." + std::to_string(update.minor) + "." +
                              std::to_string(update.revision) + "." + std::to_string(update.build);
  if (installed.Register(code, update.productName, version)) return true;
  std::fprintf(stderr, "the installed update \"%s\" %s could not be recorded as installed\n",
               update.productName.c_str(), version.c_str());
  return false;
}

// Entries with empty names are skipped, but the returned count includes them, and that count is
// what CheckForUpdates tests.
int EnumerateInstalledProducts(const OS::InstalledProducts& source, std::vector<InstalledProduct>& list) {
  const std::vector<OS::InstalledProductEntry> entries = source.Enumerate();
  for (const OS::InstalledProductEntry& e : entries) {
    if (e.productName.empty()) continue;
    InstalledProduct p;
    p.productCode = e.productCode;
    p.productName = e.productName;
    // The version numbers are parsed only when the entry has a version string.
    if (e.versionString) ParseVersionString(*e.versionString, p.major, p.minor, p.third);
    list.push_back(std::move(p));
  }
  return static_cast<int>(entries.size());
}

void ParseVersionString(std::string_view text, std::int32_t& major, std::int32_t& minor, std::int32_t& third) {
  // The fourth number is dropped, matching the three that IsNewerThanInstalled compares.
  const std::array<std::int32_t, 4> numbers = OS::VersionNumbers(text);
  major = numbers[0];
  minor = numbers[1];
  third = numbers[2];
}

std::string ServiceUrl(const FreshetSettings& settings) {
  return settings.serverUrl.empty() ? std::string(kBuiltInServiceUrl) : settings.serverUrl;
}

std::string BuildQueryBody(const FreshetSettings& settings) {
  std::string body;
  body += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  body +=
      "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">\n";
  body += "<soap12:Body>\n";
  // The three settings values are XML-escaped; updaterVersion and architecture are fixed.
  body += "<GetAvailableUpdatesWithUpdaterVersion xmlns=\"" + std::string(kServiceNamespace) + "\">\n";
  body += "<productId>" + OS::XmlEscape(settings.productId) + "</productId>\n";
  body += "<extra>" + OS::XmlEscape(settings.extra) + "</extra>\n";
  body += "<updateType>" + OS::XmlEscape(settings.updateType) + "</updateType>\n";
  body += "<updaterVersion>1</updaterVersion>\n";
  body += "<architecture>x64</architecture>\n";
  body += "</GetAvailableUpdatesWithUpdaterVersion>\n";
  body += "</soap12:Body>\n";
  body += "</soap12:Envelope>\n";
  return body;
}

void LogTransferFailure(const std::string& error) {
  EnsureLibraryEventLog();
  LogError("curl_easy_perform() failed: " + error);
}

int QueryAvailableUpdates(const FreshetSettings& settings, std::vector<FreshetUpdate>& list) {
  std::string reply;
  const HttpPostResult r =
      HttpPost(ServiceUrl(settings),
               {"Connection: close", "Host: localhost", "Content-Type: application/soap+xml; charset=utf-8"},
               BuildQueryBody(settings), kMaxReplyBytes, false, [&reply](std::string_view block) {
                 // Returning true lets the transfer go on; the size cap is left to HttpPost
                 // through kMaxReplyBytes.
                 reply.append(block);
                 return true;
               });
  switch (r.outcome) {
    case HttpPostResult::Outcome::NoHandle:
      return kQueryNoHandle;
    case HttpPostResult::Outcome::TooLarge:
      std::fprintf(stderr, "the update service's reply is larger than %llu bytes\n",
                   static_cast<unsigned long long>(kMaxReplyBytes));
      return kQueryTooLarge;
    case HttpPostResult::Outcome::Done:
      return ParseQueryReply(reply, r.status, list);
    default:
      // Without a network this happens on every start: it goes to the event
      // log, not to the terminal.
      LogTransferFailure(r.error);
      return kQueryTransferFailed;
  }
}

// A SOAP fault is checked before the HTTP status, so a fault sent with status 500 is reported with
// its reason rather than as an HTTP error.
int ParseQueryReply(std::string_view reply, long status, std::vector<FreshetUpdate>& list) {
  pugi::xml_document doc;
  const bool parsed = doc.load_buffer(reply.data(), reply.size());
  // Envelope, Body, the operation's response element, its result element.
  const pugi::xml_node envelope = parsed ? FirstElementChild(doc) : pugi::xml_node();
  // On a failed parse the null nodes make this null too, and the checks below then report the
  // status or the parse failure.
  const pugi::xml_node response = envelope.first_child().first_child();
  if (response.type() == pugi::node_element && LocalName(response.name()) == "Fault") {
    std::fprintf(stderr, "the update service reported a fault: %s\n", FaultReason(response).c_str());
    return kQuerySoapFault;
  }
  if (status < 200 || status > 299) {
    std::fprintf(stderr, "the update service answered with HTTP status %ld\n", status);
    return kQueryHttpError;
  }
  if (!parsed) {
    std::fprintf(stderr, "the update service's reply is not well-formed XML\n");
    return kQueryNotXml;
  }
  ParseUpdates(response.first_child(), list);
  // Counts every element of the list, including any it held before the call.
  return static_cast<int>(list.size());
}

int ParseUpdates(const pugi::xml_node& parent, std::vector<FreshetUpdate>& list) {
  int added = 0;
  // Each Updates element gives one record; a missing child yields an empty string from pugixml.
  for (pugi::xml_node u = parent.child("Updates"); u; u = u.next_sibling("Updates")) {
    FreshetUpdate r;
    r.productId = u.child("productId").text().get();
    r.date = u.child("date").text().get();
    r.description = u.child("description").text().get();
    r.productName = u.child("productName").text().get();
    r.windowsInstallerId = u.child("windowsInstallerId").text().get();
    const pugi::xml_node v = u.child("version");
    r.major = LeadingInt32(v.child("major").text().get());
    r.minor = LeadingInt32(v.child("minor").text().get());
    r.revision = LeadingInt32(v.child("revision").text().get());
    r.build = LeadingInt32(v.child("build").text().get());
    // Each element under url gives one file with its url and localName.
    for (pugi::xml_node f : u.child("url").children()) {
      if (f.type() != pugi::node_element) continue;
      r.files.push_back({f.child("url").text().get(), f.child("localName").text().get()});
    }
    list.push_back(std::move(r));
    ++added;
  }
  return added;
}

int CheckForUpdates(FreshetSettings& settings, const OS::InstalledProducts& installedSource, bool* queryFailed) {
  if (queryFailed) *queryFailed = false;
  std::vector<InstalledProduct> installed;
  // With no installed entries there is no query: queryFailed stays false and the earlier update
  // list stands.
  if (EnumerateInstalledProducts(installedSource, installed) > 0) {
    std::vector<FreshetUpdate> offered;
    const int queried = QueryAvailableUpdates(settings, offered);
    if (queryFailed) *queryFailed = queried < 0;
    if (queried >= 0) {
      std::vector<FreshetUpdate> updates;
      for (FreshetUpdate& u : offered) {
        // The last offered entry with the settings' product id becomes ownProduct, even one that
        // is not newer than what is installed.
        if (SameProductId(u.productId, settings.productId)) settings.ownProduct = u;
        if (IsNewerThanInstalled(u, installed)) updates.push_back(std::move(u));
      }
      // Replaced only on a successful query; a failure keeps the earlier list.
      settings.updates = std::move(updates);
    }
    // When the service named no entry for the own product, its name is taken from the installed
    // record whose code matches the product id.
    if (settings.ownProduct.productName.empty()) {
      for (const InstalledProduct& p : installed) {
        if (!settings.productId.empty() && SameProductId(p.productCode, settings.productId)) {
          settings.ownProduct.productName = p.productName;
          break;
        }
      }
    }
  }
  // Reports 0 or 1, not the number of updates.
  return settings.updates.empty() ? 0 : 1;
}

std::string Base64Decode(std::string_view text) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    const std::size_t v = kAlphabet.find(c);
    // Decoding stops at the first character outside the alphabet, padding "=" included, and any
    // bits left over are dropped.
    if (v == std::string_view::npos) break;
    // Only the last 24 bits are kept, and a byte is emitted once 8 bits have gathered: "TWE"
    // yields "Ma", with 2 bits left over.
    bits = ((bits << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

}  // namespace ORV::Freshet
