#include "ui/common/page.h"

#include <QPointer>

namespace medora::ui {

Page::Page(AppContext& context, const char* objectName, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(objectName);
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    // The controller calls its listeners from a copy of its list, so a page deleted while one
    // change is announced must not be reached through a listener it already removed.
    listener_ = context.controller().addListener([self = QPointer<Page>(this)](const ChangeSet& c) {
        if (self) self->apply(c);
    });
}

Page::~Page() {
    context_.controller().removeListener(listener_);
}

}  // namespace medora::ui
