/*
 * Keeps the main window's dock layout and the recent-file list in the registry store, under the
 * application's root key. Saving first lays the window out, then writes the dock state, the
 * geometry and the size of the laid-out area as four values in one batch and flushes; loading
 * reads them back and restores the docks at the stored size before fitting them to the present
 * one. The recent files are numbered values rewritten whole on each addition. The layout and list
 * code writes through the store with full section paths, so it does not depend on the base section
 * that the AppRegistry member's integer and text calls use.
 */
#include "platform/ui/workspace_store.h"

#include <QLayout>
#include <QMainWindow>
#include <algorithm>

namespace ORV::UI {
namespace {

std::vector<std::uint8_t> Bytes(const QByteArray& data) { return {data.begin(), data.end()}; }

// Index 0 gives "File1", index 5 "File6".
std::string RecentValueName(int index) { return "File" + std::to_string(index + 1); }

// The room the window's layout fills now: a layout changed since it was
// last laid out (a dock shown or hidden) has none until it is laid out
// again, which is done here.
QRect LaidOutArea(const QMainWindow& window) {
  QLayout* layout = window.layout();
  if (!layout) return {};
  // Without this, a layout that has changed since its last pass reports a stale or empty geometry.
  layout->activate();
  return layout->geometry();
}

}  // namespace

KeptLayout LayoutOf(const QMainWindow& window) {
  // Laid out first, so that the docks' state is the one of that size.
  const QSize area = LaidOutArea(window).size();
  return {window.saveState(), window.saveGeometry(), area};
}

bool RestoreDocks(QMainWindow& window, const KeptLayout& kept) {
  QLayout* layout = window.layout();
  const QRect now = LaidOutArea(window);
  // The detour runs only with a usable stored size, a non-empty present one, and the two
  // differing.
  const bool resized =
      kept.dockArea.isValid() && !kept.dockArea.isEmpty() && !now.isEmpty() && kept.dockArea != now.size();
  // Kept 1200x800, now 1000x700: the layout is set to 1200x800 at the present corner, the state is
  // restored there, and setting it back to 1000x700 refits the docks as a resize would.
  if (resized) layout->setGeometry(QRect(now.topLeft(), kept.dockArea));
  const bool restored = window.restoreState(kept.dockState);
  if (resized) layout->setGeometry(now);
  return restored;
}

WorkspaceStore::WorkspaceStore(OS::RegistryStore& store, std::string root)
    : store_(store), registry_(store, std::move(root)) {
  registry_.SetBase(kWorkspaceSection);
}

// With the root R this gives "R\\Workspace".
std::string WorkspaceStore::SectionPath(const char* section) const { return registry_.Root() + "\\" + section; }

QByteArray WorkspaceStore::ReadBinary(const char* name) const {
  const auto value = store_.GetValue(SectionPath(kWorkspaceSection), name);
  // A missing value or one of another type reads as empty, which callers take as no stored layout.
  if (!value || value->type != OS::RegType::Binary) return {};
  return QByteArray(reinterpret_cast<const char*>(value->bytes.data()), static_cast<qsizetype>(value->bytes.size()));
}

bool WorkspaceStore::SaveState(const QMainWindow& frame) { return SaveState(LayoutOf(frame)); }

bool WorkspaceStore::SaveState(const KeptLayout& kept) {
  OS::RegistryStore& store = store_;
  const std::string key = SectionPath(kWorkspaceSection);
  const auto dimension = [](int value) {
    // A layout kept without a size has -1x-1, stored as 0x0, which ReadState turns back into an
    // invalid size.
    return OS::RegValue::MakeDword(static_cast<std::uint32_t>(std::max(value, 0)));
  };
  // One write of the file for the values, whose result is reported.
  OS::RegistryStore::Batch batch(store);
  // The chain stops at the first failed write, skips Flush and returns false.
  return store.SetValue(key, kDockStateValue, OS::RegValue::MakeBinary(Bytes(kept.dockState))) &&
         store.SetValue(key, kGeometryValue, OS::RegValue::MakeBinary(Bytes(kept.geometry))) &&
         store.SetValue(key, kDockAreaWidthValue, dimension(kept.dockArea.width())) &&
         store.SetValue(key, kDockAreaHeightValue, dimension(kept.dockArea.height())) && store.Flush();
}

bool WorkspaceStore::LoadState(QMainWindow& frame) const {
  const KeptLayout kept = ReadState();
  if (kept.dockState.isEmpty()) return false;
  // The geometry goes first, so that RestoreDocks measures the window at its restored size.
  if (!kept.geometry.isEmpty()) frame.restoreGeometry(kept.geometry);
  return RestoreDocks(frame, kept);
}

KeptLayout WorkspaceStore::ReadState() const {
  KeptLayout kept{ReadBinary(kDockStateValue), {}, {}};
  // Without a dock state the geometry and size are not read, and LoadState restores nothing.
  if (kept.dockState.isEmpty()) return kept;
  kept.geometry = ReadBinary(kGeometryValue);
  const std::string key = SectionPath(kWorkspaceSection);
  const std::uint32_t width = store_.GetDword(key, kDockAreaWidthValue, 0);
  const std::uint32_t height = store_.GetDword(key, kDockAreaHeightValue, 0);
  // A size no screen has is not one a layout was taken at.
  constexpr std::uint32_t kLargest = 1u << 16;
  // Missing values read as 0 and fail here, as does a width of 70000; the size then stays invalid
  // and RestoreDocks gives the state to the window without the resize detour.
  if (width > 0 && height > 0 && width < kLargest && height < kLargest)
    kept.dockArea = QSize(static_cast<int>(width), static_cast<int>(height));
  return kept;
}

bool WorkspaceStore::HasState() const { return !ReadBinary(kDockStateValue).isEmpty(); }

// Only these four values go; anything else written to the section stays.
void WorkspaceStore::CleanState() {
  OS::RegistryStore& store = store_;
  OS::RegistryStore::Batch batch(store);
  store.DeleteValue(SectionPath(kWorkspaceSection), kDockStateValue);
  store.DeleteValue(SectionPath(kWorkspaceSection), kGeometryValue);
  store.DeleteValue(SectionPath(kWorkspaceSection), kDockAreaWidthValue);
  store.DeleteValue(SectionPath(kWorkspaceSection), kDockAreaHeightValue);
}

bool WorkspaceStore::AddToRecentFileList(std::string_view path) {
  if (path.empty()) return false;
  std::vector<std::string> files = RecentFiles();
  // Paths match only when equal as strings: adding b to [a, b, c] gives [b, a, c].
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), std::string(path));
  if (files.size() > kMaxRecentFiles) files.resize(kMaxRecentFiles);
  OS::RegistryStore& store = store_;
  const std::string key = SectionPath(kRecentFileSection);
  OS::RegistryStore::Batch batch(store);
  // All six slots are written: the used ones set, the rest deleted, so a shorter list leaves no
  // stale entries behind.
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    if (i < static_cast<int>(files.size())) {
      if (!store.SetValue(key, RecentValueName(i), OS::RegValue::MakeString(files[i]))) return false;
    } else {
      store.DeleteValue(key, RecentValueName(i));
    }
  }
  return store.Flush();
}

std::vector<std::string> WorkspaceStore::RecentFiles() const {
  std::vector<std::string> files;
  const std::string key = SectionPath(kRecentFileSection);
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    // Missing and empty values are both skipped, so File1 and File3 alone give a list of two.
    std::string path = store_.GetString(key, RecentValueName(i), "");
    if (!path.empty()) files.push_back(std::move(path));
  }
  return files;
}

}  // namespace ORV::UI
