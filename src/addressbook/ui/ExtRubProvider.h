#pragma once

// The external address books as the windows reach them: the descriptor books (SQL, CSV and the
// case-file product's tables), the books of other mail programs and the accounts book, searched and
// read through ExtRubSearch. The first search of a mail program's or accounts book reads its
// contents and adds its groups and lists under the node shown.

#include "ExtBookProvider.h"

class TMySQLClient;

class TExtRubProvider final : public ExtBookProvider {
public:
    // `conn`: the connection the accounts book is read from (null: the process's own).
    explicit TExtRubProvider(TMySQLClient* conn = nullptr) : m_conn(conn) {}

    [[nodiscard]] int Search(TArExtRub* books, int book, const TContattiQuery& query, const AnsiString& text, int kind,
                             QWidget* owner, QTreeWidgetItem* node) override;
    [[nodiscard]] TContattoCells Row(TArExtRub* books, int book, int row) override;
    [[nodiscard]] TRecapitoContatto Recipient(TArExtRub* books, int book, int row, int deliveryKind) override;

    [[nodiscard]] AnsiString NomeRubrica(TArExtRub* books, int book) override;
    void ExtRubGotoRow(TArExtRub* books, int book, int row) override;
    [[nodiscard]] AnsiString ExtRubNome(TArExtRub* books, int book) override;
    [[nodiscard]] AnsiString ExtRubIDMaster(TArExtRub* books, int book) override;
    [[nodiscard]] AnsiString ExtRubNomeSocieta(TArExtRub* books, int book) override;
    [[nodiscard]] bool ExtRubUsaEmailDitta(TArExtRub* books, int book) override;
    [[nodiscard]] AnsiString ExtRubGroupName(TArExtRub* books, int book) override;
    [[nodiscard]] TExtRubRecapiti ReadExtRubRecapiti(TArExtRub* books, int book, bool multiLine) override;

    [[nodiscard]] TArExtRub* OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget* owner) override;
    [[nodiscard]] TArExtRub* OpenExtRubricheConAccount(std::vector<TExtRubInfo>& usable, QWidget* owner) override;
    void CloseExtRubriche(TArExtRub* books) noexcept override;

private:
    TMySQLClient* m_conn;
};

// The provider of the program, registered at start.
[[nodiscard]] TExtRubProvider& ExtRubProviderService();
