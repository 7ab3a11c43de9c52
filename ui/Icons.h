#pragma once

#include <QIcon>

namespace vorlanex::icons {

// The eight toolbar images in index order: new, open, save, export, help, view, refresh, cancel.
QIcon Toolbar(int index);
// A table list entry's picture by table kind: 0 table, 1 view, 2 system table, 3 system view,
// 4 synonym.
QIcon TableKind(int index);
// The field grid's pictures: 0 primary key field, 1 any other field.
QIcon FieldKind(int index);
// The connect buttons' glyphs: an open or a closed connection.
QIcon Connected(bool open);
// The check command's tick, and a finding's sign: a red cross for a problem, an amber mark for
// a warning.
QIcon CheckTarget();
QIcon Finding(bool problem);
QIcon MoveUp();
QIcon MoveDown();
// The program's own picture.
QIcon Program();

}  // namespace vorlanex::icons
