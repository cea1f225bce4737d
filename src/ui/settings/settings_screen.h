#pragma once
// The Settings destination: the interface language, the business details printed on
// documents, the money display, and the data buttons (backup, restore, sample data). The
// page edits a working copy of the settings (SettingsDraft) and writes it only on "Save"; the
// draft outlives the page's rebuilds and is dropped when the destination is left.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "base/value_map.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace medora::ui {

class PageHost;

struct SettingsDraft {
    bool filled = false;
    ValueMap working;                // the store's settings when first shown, key order kept
    std::vector<std::string> texts;  // one per settings field, as typed
};

class SettingsScreen : public QWidget {
public:
    SettingsScreen(PageHost& host, std::shared_ptr<SettingsDraft> draft, QWidget* parent = nullptr);

private:
    void save();

    PageHost& host_;
    std::shared_ptr<SettingsDraft> draft_;
};

}  // namespace medora::ui
