#pragma once
// The Settings destination: the interface language, the business details printed on
// documents, the money display, the data buttons (backup, restore, sample data) and the sync
// card (ui/settings/sync_card.h). The page
// edits a working copy of the settings (its draft) and writes it only on "Save"; the draft
// lives as long as the page, which the shell makes anew each time the destination is chosen.
// Changes of data leave the page as it is; a new language builds its widgets again from the
// draft.

#include <memory>
#include <string>
#include <vector>

#include "base/value_map.h"
#include "ui/common/page.h"

class QWidget;

namespace medora::ui {

struct SettingsDraft {
    ValueMap working;                // the store's settings when first shown, key order kept
    std::vector<std::string> texts;  // one per settings field, as typed
};

class SettingsScreen : public Page {
public:
    explicit SettingsScreen(AppContext& context, QWidget* parent = nullptr);
    void retranslate() override;

private:
    void build();
    void save();

    SettingsDraft draft_;
    QWidget* body_ = nullptr;
};

}  // namespace medora::ui
