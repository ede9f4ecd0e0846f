#pragma once

class QPushButton;
class QWidget;

namespace orv::htmledit {

// The bar above a shown message whose remote content was held back: "Contenuti remoti bloccati"
// and the button "&Carica contenuti remoti", which loads it for this message only. Hidden until
// the control reports blocked content.
struct RemoteContentBar {
    QWidget* panel = nullptr;        // pnRemoteContent
    QPushButton* button = nullptr;   // btRemoteContent
};
[[nodiscard]] RemoteContentBar makeRemoteContentBar(QWidget* parent);

} // namespace orv::htmledit
