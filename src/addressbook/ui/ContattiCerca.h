#pragma once

// The contact search of the small pickers: a search field `edCerca`, the search-kind list
// `edCercaSu`, the search button `btCerca` (hint "Cerca") and the contact grid `grContatti` with
// the column layout the user keeps in the local settings (grContattiCols). The search runs on the
// button, on Enter in the field and on a change of the kind (the focus then returns to the field);
// the down arrow in the field moves to the grid. Enter or a double click on a row reports the
// choice.

#include "ContattiGrid.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TContattiCerca : public QWidget {
    Q_OBJECT
public:
    TContattiCerca(TMySQLClient* conn, QWidget* parent);

    QLabel* lbCerca = nullptr;
    QLineEdit* edCerca = nullptr;
    QLabel* lbCercaSu = nullptr;
    QComboBox* edCercaSu = nullptr;
    QPushButton* btCerca = nullptr;
    TContattiGrid* grContatti = nullptr;

    // The parts of the database search; `button` is enabled while the grid has rows.
    void SetQuery(const TContattiQuery& query, QAbstractButton* button);
    // Runs the search with the field's text and kind.
    void Cerca();
    // The contact whose row each search makes current (-1: the first row).
    std::int32_t SelectID = -1;
    // A row was chosen (Enter or double click on a row of a grid with records).
    std::function<void()> OnChoose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TContattiQuery m_query;
    QAbstractButton* m_button = nullptr;
};
