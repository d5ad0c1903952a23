#pragma once
// A sheet's edit key against the program's function keys. F2 edits a cell
// of a sheet (a table whose cells the user edits in place), and it is also
// one of the marker keys, shortcuts of the whole application, which take a
// key before the widget with the keyboard unless that widget claims it.
// A sheet given this claims F2 while one of its cells has the keyboard: the
// sheet has the focus on a row with a cell it can edit, or a cell's editor
// is open. F2 then edits that cell (the row's editable cell when the current
// one is not, as the time of a row is not), and an open editor keeps it;
// everywhere else F2 stays the marker key. GUI thread.
class QAbstractItemView;

namespace ORV::UI {

// Makes `sheet`, which edits its cells on the edit key, keep F2 as above.
// Lives as long as the sheet.
void KeepEditKeyInSheet(QAbstractItemView& sheet);

}  // namespace ORV::UI
