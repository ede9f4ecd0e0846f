/*
 * Decides which address-book commands are enabled, what the picker's add button says, and how the
 * book in view is remembered and found again. The functions on TComandiRubrica take the state by
 * value, change just the flags their case decides and return it, so the result of one call can be
 * the input of the next. RicordaRubrica and NodoRubricaRicordata are a pair: in mode 1 the first
 * takes off the one-place shift of the external books, and the second puts it back.
 */
#include "RubricheComandi.h"

#include "ContactSources.h"
#include "SharedHelpers.h"

namespace {

// Destinatario and -1 are in neither this group nor isExternal, so for them AbilitaMenu leaves the
// editing flags as they came in.
bool isStored(int kind)
{
    return kind == NodoRubrica::Rubrica || kind == NodoRubrica::Lista || kind == NodoRubrica::Gruppo;
}

bool isExternal(int kind)
{
    return kind == NodoRubrica::RubricaEsterna || kind == NodoRubrica::ListaEsterna ||
           kind == NodoRubrica::GruppoEsterno;
}

// The picker's add button names what the selected node adds.
void addCaptionForNode(TComandiRubrica& state, int kind)
{
    switch (kind) {
    case NodoRubrica::Rubrica:
    case NodoRubrica::RubricaEsterna:
        state.AggiungiCaption = "Aggi&ungi rubrica";
        state.AggiungiHint = "Aggiungi intera rubrica";
        break;
    case NodoRubrica::Lista:
    case NodoRubrica::ListaEsterna: state.AggiungiCaption = "Aggi&ungi lista"; break;
    case NodoRubrica::Gruppo:
    case NodoRubrica::GruppoEsterno: state.AggiungiCaption = "Aggi&ungi gruppo"; break;
    default: break;
    }
}

void disableEditing(TComandiRubrica& state)
{
    state.NuovoContatto = false;
    state.NuovoGruppo = false;
    state.NuovaLista = false;
    state.Proprieta = false;
    state.SpostaContatto = false;
    state.Elimina = false;
}

} // namespace

TComandiRubrica AbilitaMenu(TComandiRubrica state, const TSituazioneRubrica& s)
{
    // Book kinds alone set a hint, so without this a list or group would keep the one left by a
    // book selected earlier.
    state.AggiungiHint.clear();
    const bool picker = s.Modo != 0;
    const int kind = s.NodeKind;
    if (s.TreeMode) {
        if (picker) {
            addCaptionForNode(state, kind);
            state.Aggiungi = kind >= 0;
        }
        if (isStored(kind)) {
            state.SpostaContatto = s.GridRows >= 1;
            if (!s.TreeEmpty) {
                state.NuovoContatto = state.NuovoGruppo = state.NuovaLista = true;
                state.Proprieta = state.Elimina = true;
                // With the tree in focus a group under a list keeps Elimina; with the grid in
                // focus, further down, it loses that too.
                if (s.GroupInList)
                    state.Proprieta = state.SpostaContatto = false;
            }
        } else if (isExternal(kind)) {
            // The add button set above survives this, so a picker can still add an external node
            // that cannot be edited.
            disableEditing(state);
        }
        return state;
    }

    if (picker) {
        state.AggiungiCaption = "Aggi&ungi contatto";
        state.Aggiungi = s.GridRows > 0;
    }
    if (isExternal(kind)) {
        disableEditing(state);
    } else if (isStored(kind)) {
        const bool rows = s.GridRows > 0;
        state.Proprieta = state.SpostaContatto = state.Elimina = rows;
        if (rows && !s.SearchOnBook) {
            if (kind == NodoRubrica::Lista)
                state.Proprieta = false;
            if (s.GroupInList)
                state.Proprieta = state.SpostaContatto = state.Elimina = false;
        }
    }
    return state;
}

TComandiRubrica SwitchNuovoContatto(TComandiRubrica state, int modo, int kind, bool groupInList)
{
    if (kind == NodoRubrica::Lista) {
        state.NuovoContattoDaListaVisibile = true;
        state.NuovoContattoDaLista = true;
        state.NuovoContattoVisibile = false;
        state.NuovoContatto = true;
    } else if (kind == NodoRubrica::Gruppo && groupInList) {
        // The variant for lists stays in view but greyed: both enabling flags go off, while the
        // normal item is hidden.
        state.NuovoContattoDaListaVisibile = true;
        state.NuovoContattoDaLista = false;
        state.NuovoContattoVisibile = false;
        state.NuovoContatto = false;
    } else {
        state.NuovoContattoDaListaVisibile = false;
        state.NuovoContattoVisibile = true;
        state.NuovoContatto = true;
    }
    if (modo != 0)
        addCaptionForNode(state, kind);
    return state;
}

TComandiRubrica AbilitaAlberoVuoto(TComandiRubrica state, bool treeEmpty)
{
    const bool on = !treeEmpty;
    state.NuovoContatto = state.NuovoGruppo = state.NuovaLista = on;
    state.Proprieta = state.Elimina = on;
    if (treeEmpty)
        state.NuovoContattoDaListaVisibile = false;
    return state;
}

bool RubricaEsternaMostrata(int tipo)
{
    if (tipo >= 1 && tipo <= 4)
        return IsOutlookAvailable();
    if (tipo >= 5 && tipo <= 8)
        return IsWABAvailable();
    // Descriptor books, the accounts book and unknown numbers depend on no contact source, so they
    // show.
    return true;
}

TNodoRubrica NodoRubricaRicordata(const TRubricaRicordata& r, int modo, const std::vector<AnsiString>& extFiles)
{
    if (r.Tipo == 0)
        return {NodoRubrica::Rubrica, r.ID};
    TNodoRubrica node{NodoRubrica::RubricaEsterna, -1};
    const AnsiString name = orv::chars::trim(r.Nome);
    // A remembered file name settles the matter: when no entry matches, the ID stays -1 and the
    // stored index is not tried, since it could now belong to another book.
    if (!r.File.empty()) {
        for (std::size_t i = 0; i < extFiles.size(); ++i)
            if (!extFiles[i].empty() && orv::chars::sameText1252(extFiles[i], r.File)) {
                node.ID = static_cast<std::int32_t>(i);
                break;
            }
        return node;
    }
    if (name == NomeRubricaAccount) {
        // The accounts book exists in the e-mail picker only, always first.
        if (modo == 1)
            node.ID = 0;
        return node;
    }
    // Must come before the shift below: in mode 1 an ID of -1 would turn into 0, which is the
    // accounts book.
    if (r.ID < 0)
        return node;
    node.ID = modo == 1 ? r.ID + 1 : r.ID;
    return node;
}

TRubricaRicordata RicordaRubrica(int kind, std::int32_t id, const AnsiString& caption, const AnsiString& file, int modo)
{
    TRubricaRicordata r;
    r.Nome = orv::chars::trim(caption);
    if (kind == NodoRubrica::RubricaEsterna) {
        r.Tipo = NodoRubrica::RubricaEsterna;
        // Index 3 in mode 1 is stored as 2, which without a file name reopens as 3 in mode 1 and
        // as 2 elsewhere. Index 0 is kept, since 0 - 1 would read back as no book.
        r.ID = modo == 1 && id > 0 ? id - 1 : id;
        r.File = file;
    } else {
        r.Tipo = NodoRubrica::Rubrica;
        r.ID = id;
    }
    return r;
}
