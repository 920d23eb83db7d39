#pragma once

#include "sales/action_document_vente.h"
#include "sales/detail_vente.h"
#include "sales/detail_vente_lot.h"
#include "sales/vente_groupe.h"
#include "ui/forms/counted_text_dialog.h"
#include "ui/page.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QToolButton;

namespace zelvan {

class CardListView;
class SecurityContextService;
class VenteService;
class ZelvanButton;
class ZelvanModuleScaffold;

// One recorded sale: its reference, date and payment mode, each line with the lots it
// consumed, the totals, and its cancellation for a user who may cancel. A sale cancelled
// earlier opens in the cancelled look. Closing hands back whether the sale was cancelled
// during the visit.
class DetailVentePage : public Page {
    Q_OBJECT
public:
    // The line amount moves under the line's texts when the card's content is narrower.
    static constexpr int largeurLigneLarge = 430;

    // Opens the sale's document sheet over `depuis` with the loaded lines, the reprint flag
    // and an action to run at once; `fin` once the sheet is closed. Handed by the application
    // (the sheet belongs to the printing pages).
    using OuvertureDocument = std::function<void(
        QWidget* depuis, const VenteGroupe& vente, const QList<DetailVente>& lignes, bool reimpression,
        std::optional<ActionDocumentVente> action, std::function<void()> fin)>;

    // `actionInitiale`: the document action the opener asks for at once (the checkout, right
    // after a sale); the sales-document sheet runs it once the lines are loaded.
    DetailVentePage(const VenteGroupe& vente, VenteService& ventes, SecurityContextService& securite,
                    std::optional<ActionDocumentVente> actionInitiale = std::nullopt,
                    QWidget* parent = nullptr);

    std::optional<ActionDocumentVente> actionInitiale() const { return m_actionInitiale; }
    // The sheet's opener; the initial action runs once both it and the lines are there.
    void setOuvertureDocument(OuvertureDocument ouverture);
    // The title bar's document button (holders of "impression.reimprimer" only).
    QToolButton* boutonDocumentEntete() const { return m_documentEntete; }
    // Opens the document sheet as a reprint, or "Informations de vente incomplètes" without lines.
    void ouvrirDocument(bool reimpression = true, std::optional<ActionDocumentVente> action = std::nullopt);

    bool chargement() const { return m_chargement; }
    std::optional<QString> erreur() const { return m_erreur; }
    bool annulee() const { return m_annulee; }
    bool annulationEnCours() const { return m_annulationEnCours; }
    // The page's result: true once a cancellation succeeded here.
    bool annuleeIci() const { return m_annuleeIci; }
    const QList<DetailVente>& lignes() const { return m_lignes; }
    CardListView* liste() const { return m_liste; }
    CountedTextDialog* dialogueAnnulation() const { return m_dialogue; }

    void charger();
    // Asks for confirmation and a reason, then cancels (nothing when cancelled or running).
    void demanderAnnulation();
    // Cancels with `motif` trimmed, as the confirmation does.
    void annuler(const QString& motif);
    // Closes the page with its result.
    void fermer();

    // The text of one consumed lot: "L-001 · 2 · 31/12/2026".
    static QString texteLot(const DetailVenteLot& lot, bool francais);

protected:
    void retranslate() override;

private:
    void afficher();
    QWidget* carteInformations();
    QWidget* carteLigne(const DetailVente& ligne);
    QWidget* carteTotaux();
    QWidget* zoneAnnulation();
    QWidget* boutonDocument();
    void lancerActionInitiale();

    VenteGroupe m_vente;
    std::optional<ActionDocumentVente> m_actionInitiale;
    VenteService& m_ventes;
    SecurityContextService& m_securite;
    QList<DetailVente> m_lignes;
    QList<DetailVenteLot> m_lots;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    bool m_annulationEnCours = false;
    bool m_annulee = false;
    bool m_annuleeIci = false;
    QPointer<CountedTextDialog> m_dialogue;
    OuvertureDocument m_ouvertureDocument;
    bool m_actionInitialeFaite = false;
    QToolButton* m_documentEntete = nullptr;

    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
};

} // namespace zelvan
