#pragma once
// The settings page's data buttons. Each runs its slow part off the window's thread and
// reports through the window's message bar, so the page may be gone by the time it ends.
//   Save backup:    the save dialog, then the backup built from a snapshot and written.
//   Restore backup: the file chooser, the file read and checked whole, the records as they
//                   stand kept as a restore point, then the store replaced.
//   Add sample data: the sample records beside the existing ones.

namespace medora::ui {

class AppContext;

void startSaveBackup(AppContext& host);
void startRestoreBackup(AppContext& host);
void startAddSampleData(AppContext& host);

}  // namespace medora::ui
