/*
 * Fills and saves the draft of a goods receipt, starting from the open rest of an order, a stored
 * draft or free entry. charger reads the record and appliquer turns it into two stores: the
 * receipt lines, and the text typed on order lines, keyed by order line id. afficherLignes
 * rebuilds the widgets from both stores, and the fields write back only to the typed one. The two
 * are merged at save time: lignesAEnregistrer checks them and builds the final lines, which
 * enregistrer hands to the service in a task. A line counts as an order line when it carries
 * commandeFournisseurLigneId, whatever way the page was opened.
 */
#include "purchase_documents/ui/ajouter_bon_reception_fournisseur_page.h"

#include "catalogue/ui/produits_liste_modele.h"
#include "core/zelvan_exception.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/ui/cadre_formulaire_document_achat.h"
#include "purchasing/achat_service.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/responsive_row.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {
using AffichageDocumentsAchat::nombre;

// Quantities are doubles, so a line received in parts may leave a tiny rest instead of zero: ten
// receipts of 0.1 sum to just under 1.0, and 1.0 minus that sum is about 1e-16. A rest at or below
// this bound counts as fully received.
constexpr double kTolerance = 0.000001;
} // namespace

// At most one of the two is set, because the read tests the draft id first. Both stay empty for a
// direct receipt.
struct AjouterBonReceptionFournisseurPage::Chargement : LectureFormulaireAchat {
    std::optional<BonReceptionFournisseurComplet> bon;
    std::optional<CommandeFournisseurComplete> commande;
};

// A draft id wins over an order id: m_commandeId is then left empty, even if the draft was made
// from an order. Code that must recognise order lines therefore looks at the lines, not at
// m_commandeId. The fields built here get their labels in retranslate.
AjouterBonReceptionFournisseurPage::AjouterBonReceptionFournisseurPage(ServicesPagesDocumentsAchat services,
                                                                       std::optional<qint64> commandeId,
                                                                       std::optional<qint64> bonId,
                                                                       QWidget* parent)
    : FormulaireDocumentAchatPage(services, QStringLiteral("bon-reception-form-page"),
                                  QStringLiteral("receipt-form"), FiltreProduit::tous, parent),
      m_commandeId(bonId ? std::nullopt : commandeId), m_bonId(bonId) {
    using C = CadreFormulaireDocumentAchat;
    // The free-entry fields share one parent so that majEtat can hide them together.
    m_sectionLibre = new QWidget;
    m_sectionLibre->setObjectName(QStringLiteral("receipt-form-free-line"));
    QVBoxLayout* sl = C::sansMarges(m_sectionLibre, 10);
    ajouterSaisieProduit(sl, {});
    m_lot = C::champ(QStringLiteral("receipt-form-lot"));
    sl->addWidget(m_lot);
    m_expiration = new ChampDate(true);
    m_expiration->setObjectName(QStringLiteral("receipt-form-expiry"));
    m_expiration->setPlage(QDate(2000, 1, 1), QDate(2200, 1, 1));
    // The field only signals the wish to clear, so the date has to be emptied here.
    connect(m_expiration, &ChampDate::effacementDemande, this,
            [this] { m_expiration->setDate(std::nullopt); });
    sl->addWidget(m_expiration);
    ajouterBoutonAjout(sl, [this] { ajouter(); });
    m_champs->addWidget(m_sectionLibre);

    m_information = C::carteInformation(QStringLiteral("receipt-form-info"), m_texteInformation, true);
    m_champs->addWidget(m_information);
    ajouterZoneLignes();
    ajouterObservations();
    terminerFormulaire(C::boutonEnregistrer(QStringLiteral("receipt-form-save")));
}

AjouterBonReceptionFournisseurPage::~AjouterBonReceptionFournisseurPage() = default;

// The reading lambda holds copies of the ids and receives the services as an argument, so it uses
// no member of the page. Only the second lambda touches the page.
void AjouterBonReceptionFournisseurPage::charger() {
    const auto commandeId = m_commandeId;
    const auto bonId = m_bonId;
    lire<Chargement>(
        [commandeId, bonId](Chargement& c, const ServicesPagesDocumentsAchat& s) {
            if (bonId)
                c.bon = s.receptions.recupererParId(*bonId);
            else if (commandeId)
                c.commande = s.commandes.recupererParId(*commandeId);
        },
        [this](const Chargement& c) { appliquer(c); });
}

// Both stores are emptied first, so loading again drops lines and typed text that were not saved.
// They must be filled before retranslate, which already draws the lines.
void AjouterBonReceptionFournisseurPage::appliquer(const Chargement& c) {
    m_lignes.vider();
    m_saisies.clear();
    std::optional<qint64> fournisseur;
    // A receipt validated meanwhile leaves an empty form that cannot be saved.
    if (c.bon && c.bon->bon.estBrouillon()) {
        fournisseur = c.bon->bon.fournisseurId;
        m_observations->setText(c.bon->bon.observations);
        for (const auto& l : c.bon->lignes)
            m_lignes.reprendre({l});
    } else if (c.commande) {
        fournisseur = c.commande->commande.fournisseurId;
        for (const auto& l : c.commande->lignes) {
            // With 10 ordered and 4 received, 6 remain and become the proposed quantity. A line
            // without a product is left out, as a receipt line needs a product id.
            const double restant = l.quantite - l.quantiteRecue;
            if (!l.produitId || restant <= kTolerance)
                continue;
            BonReceptionFournisseurLigne r;
            r.commandeFournisseurLigneId = l.id;
            r.produitId = *l.produitId;
            r.produitNomHistorique = l.produitNomHistorique;
            r.uniteHistorique = l.uniteHistorique;
            // The ordered and already received quantities travel with the line because
            // afficherLignes shows them and derives the remaining quantity from them.
            r.quantiteCommandee = l.quantite;
            r.quantiteDejaRecue = l.quantiteRecue;
            r.quantiteRecue = restant;
            r.prixAchatUnitaire = l.prixAchatPrevu;
            m_lignes.reprendre({r});
        }
    }
    // Only order lines get typed state, since free lines have no editable field once added. The
    // quantity is kept as text and read back into a number at save time.
    for (const auto& [l] : m_lignes.lignes())
        if (l.commandeFournisseurLigneId)
            m_saisies.insert(*l.commandeFournisseurLigneId,
                             SaisieLigne{nombre(l.quantiteRecue), l.numeroLot,
                                         l.dateExpiration ? std::optional<QDate>(l.dateExpiration->date())
                                                          : std::nullopt});
    // This comes before the supplier is set because it fills the list of suppliers the value is
    // chosen from.
    retranslate();
    m_fournisseur->setValeur(fournisseur ? QVariant(*fournisseur) : QVariant());
    afficherLignes();
    majEtat();
}

// A product that is not in m_produits counts as not following lots: its line gets no lot fields
// and the save asks for no lot.
bool AjouterBonReceptionFournisseurPage::suitLesLots(qint64 produitId) const {
    for (const Produit& p : m_produits)
        if (p.id == produitId)
            return p.suiviLots;
    return false;
}

TextField* AjouterBonReceptionFournisseurPage::champQuantiteLigne(qint64 id) const {
    return m_champsQuantite.value(id, nullptr);
}
// Also null for an order line whose product does not follow lots. The maps are refilled at each
// redraw, so fetch the field again after one.
TextField* AjouterBonReceptionFournisseurPage::champLotLigne(qint64 id) const {
    return m_champsLot.value(id, nullptr);
}
ChampDate* AjouterBonReceptionFournisseurPage::champExpirationLigne(qint64 id) const {
    return m_champsExpiration.value(id, nullptr);
}

// The line cards take their texts when they are built, so a change of language has to redraw them.
// Typed order quantities survive this because they are read again from m_saisies.
void AjouterBonReceptionFournisseurPage::retranslate() {
    retraduireCadre(m_bonId ? selon("Modifier le bon de réception", "Edit supplier receipt")
                            : selon("Nouveau bon de réception", "New supplier receipt"),
                    selon("Ajouter", "Add"));
    CadreFormulaireDocumentAchat::proposerFournisseurs(*m_fournisseur, m_fournisseurs,
                                                       m_fournisseur->valeur());
    m_prix->setLibelle(QStringLiteral("Prix réel"));
    m_lot->setLibelle(selon("Lot", "Batch"));
    m_expiration->setLibelle(selon("Expiration facultative", "Optional expiration"));
    m_expiration->activerCalendrier(selon("Expiration facultative", "Optional expiration"));
    m_texteInformation->setText(
        selon("Vous pouvez modifier les quantités pour effectuer une réception partielle. Saisissez zéro "
              "pour ne pas "
              "réceptionner une ligne.",
              "You can adjust quantities for a partial receipt. Enter zero to skip a line."));
    m_enregistrer->setText(selon("Enregistrer le brouillon", "Save draft"));
    m_enregistrer->setAccessibleName(m_enregistrer->text());
    afficherLignes();
    majEtat();
}

void AjouterBonReceptionFournisseurPage::majEtat() {
    const bool occupe = suivreEtat(true);
    // The supplier is fixed by the order or by the stored draft. modifierBrouillon takes no
    // supplier, so a change made during an edit would not be saved.
    m_fournisseur->setEnabled(!m_commandeId && !m_bonId && !occupe);
    // Free lines can be added to a direct receipt and to any edited draft, but not to a new
    // receipt made from an order.
    m_sectionLibre->setVisible(!m_commandeId);
    m_prix->setVisible(m_prixVisibles);
    // The hint about partial quantities depends on the lines, so it also appears for an edited
    // draft that holds order lines.
    bool ligneCommande = false;
    for (const auto& [l] : m_lignes.lignes())
        ligneCommande = ligneCommande || l.commandeFournisseurLigneId.has_value();
    m_information->setVisible(ligneCommande);
}

// Adds a free line, which is marked as such by leaving commandeFournisseurLigneId empty. An
// incomplete or refused entry changes nothing and leaves the fields as typed.
void AjouterBonReceptionFournisseurPage::ajouter() {
    const SaisieProduit saisie = saisieProduit();
    // complete() stands first because the price is dereferenced after it. The finite test is
    // needed besides the sign test, since NaN < 0 is false.
    if (!saisie.complete() || !std::isfinite(*saisie.prix) || *saisie.prix < 0)
        return;
    BonReceptionFournisseurLigne l;
    l.produitId = *saisie.produit->id;
    l.produitNomHistorique = saisie.produit->nom;
    l.uniteHistorique = saisie.produit->unite;
    l.quantiteRecue = *saisie.quantite;
    l.prixAchatUnitaire = *saisie.prix;
    l.numeroLot = m_lot->text();
    // The day is stored as local midnight, and appliquer takes the day back with date().
    if (const auto date = m_expiration->date())
        l.dateExpiration = QDateTime(*date, QTime(0, 0), Qt::LocalTime);
    // Each entry is a line of its own: several lines may hold one product.
    if (!m_lignes.ajouter({l}).accepte())
        return;
    viderSaisieProduit();
    m_lot->setText(QString());
    m_expiration->setDate(std::nullopt);
    afficherLignes();
    majEtat();
}

// Order lines cannot be removed; typing 0 leaves them out instead. The bounds are tested before
// at(index) is reached.
void AjouterBonReceptionFournisseurPage::retirer(int index) {
    if (index < 0 || index >= m_lignes.taille() || m_lignes.at(index).ligne.commandeFournisseurLigneId ||
        enregistrementEnCours())
        return;
    m_lignes.retirer(index);
    afficherLignes();
    majEtat();
}

// The field maps are emptied along with the widgets so that the lookups do not return fields of an
// earlier drawing. Free lines become read-only cards with a remove button, order lines become
// cards with input fields.
void AjouterBonReceptionFournisseurPage::afficherLignes() {
    viderLignes();
    m_champsQuantite.clear();
    m_champsLot.clear();
    m_champsExpiration.clear();
    for (int i = 0; i < m_lignes.taille(); ++i) {
        const BonReceptionFournisseurLigne& l = m_lignes.at(i).ligne;
        if (!l.commandeFournisseurLigneId) {
            QString detail = selon("Reçue : ", "Received: ") + nombre(l.quantiteRecue);
            if (m_prixVisibles)
                detail += selon(" · Prix : ", " · Price: ") + nombre(l.prixAchatUnitaire);
            if (!l.numeroLot.trimmed().isEmpty())
                detail += selon(" · Lot : ", " · Batch: ") + l.numeroLot.trimmed();
            QToolButton* retirer = CadreFormulaireDocumentAchat::boutonRetirer(
                QStringLiteral("receipt-form-line-delete-%1").arg(i), selon("Retirer", "Remove"));
            // The this-> is required, because the local button of the same name hides the method.
            connect(retirer, &QToolButton::clicked, this, [this, i] { this->retirer(i); });
            m_layoutLignes->addWidget(CadreFormulaireDocumentAchat::carteLigne(
                QStringLiteral("receipt-form-line-%1").arg(i), l.produitNomHistorique,
                {new StyledLabel(detail, StyledLabel::Role::Secondaire)}, retirer));
            continue;
        }
        auto* carte = new Card;
        carte->setObjectName(QStringLiteral("receipt-form-line-%1").arg(i));
        carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        carte->contenu()->setContentsMargins(14, 10, 10, 10);
        carte->contenu()->setSpacing(6);
        auto* nom = new StyledLabel(l.produitNomHistorique);
        nom->setTaille(11, QFont::DemiBold);
        nom->setWordWrap(true);
        // The handlers below capture this id by value. They must not capture l, which refers to an
        // element of the line list.
        const qint64 cle = *l.commandeFournisseurLigneId;
        carte->contenu()->addWidget(nom);
        const double commandee = l.quantiteCommandee.value_or(0.0);
        const double deja = l.quantiteDejaRecue.value_or(0.0);
        // The remaining quantity ignores what is being typed: with 10 ordered and 4 received it
        // stays at 6 while the field says 2.
        carte->contenu()->addWidget(new StyledLabel(
            selon("Commandée : ", "Ordered: ") + nombre(commandee) + QStringLiteral(" · ") +
                selon("Déjà reçue : ", "Already received: ") + nombre(deja) + QStringLiteral(" · ") +
                selon("Restante : ", "Remaining: ") + nombre(commandee - deja),
            StyledLabel::Role::Secondaire));
        auto* quantite = new TextField;
        quantite->setObjectName(QStringLiteral("receipt-form-line-quantity-%1").arg(cle));
        quantite->setLibelle(selon("Quantité à recevoir maintenant", "Quantity to receive now"));
        quantite->setAide(selon("0 = ne pas réceptionner cette ligne", "0 = do not receive this line"));
        // The text is set before the signal is connected, so the first fill does not count as
        // typing.
        quantite->setText(m_saisies.value(cle).quantite);
        connect(quantite, &TextField::texteModifie, this,
                [this, cle](const QString& texte) { m_saisies[cle].quantite = texte; });
        carte->contenu()->addWidget(quantite);
        m_champsQuantite.insert(cle, quantite);
        // A product that follows lots takes its lot here: without one the validation
        // would refuse the whole receipt.
        if (suitLesLots(l.produitId)) {
            auto* lots = new ResponsiveRow(430);
            auto* lot = new TextField;
            lot->setObjectName(QStringLiteral("receipt-form-line-lot-%1").arg(cle));
            lot->setLibelle(selon("Lot", "Batch"));
            lot->setText(m_saisies.value(cle).lot);
            connect(lot, &TextField::texteModifie, this,
                    [this, cle](const QString& texte) { m_saisies[cle].lot = texte; });
            auto* expiration = new ChampDate(true);
            expiration->setObjectName(QStringLiteral("receipt-form-line-expiry-%1").arg(cle));
            expiration->setLibelle(selon("Expiration facultative", "Optional expiration"));
            expiration->setPlage(QDate(2000, 1, 1), QDate(2200, 1, 1));
            expiration->activerCalendrier(selon("Expiration facultative", "Optional expiration"));
            expiration->setDate(m_saisies.value(cle).expiration);
            connect(expiration, &ChampDate::dateChoisie, this,
                    [this, cle](const QDate& date) { m_saisies[cle].expiration = date; });
            // dateChoisie carries a plain date and the stored one is optional, so clearing has its
            // own handler. It must reset both the stored value and the field, or a redraw would
            // bring the date back.
            connect(expiration, &ChampDate::effacementDemande, this, [this, cle, expiration] {
                m_saisies[cle].expiration.reset();
                expiration->setDate(std::nullopt);
            });
            lots->ajouter(lot);
            lots->ajouter(expiration);
            carte->contenu()->addWidget(lots);
            m_champsLot.insert(cle, lot);
            m_champsExpiration.insert(cle, expiration);
        }
        m_layoutLignes->addWidget(carte);
    }
}

// Stops at the first refusal, in list order for the quantities. It works on copies, so after a
// refusal the page still holds what the user typed.
QList<BonReceptionFournisseurLigne> AjouterBonReceptionFournisseurPage::lignesAEnregistrer() const {
    // The typed quantities go through a record of their own: a line of the order left at 0 is
    // not received, the others are held to the order's rest.
    LignesBonReception aRecevoir;
    for (const auto& saisieLigne : m_lignes.lignes()) {
        const BonReceptionFournisseurLigne& l = saisieLigne.ligne;
        if (!l.commandeFournisseurLigneId) {
            // A free line has no editable field, so its stored values are passed on unchanged.
            aRecevoir.reprendre(saisieLigne);
            continue;
        }
        const SaisieLigne saisie = m_saisies.value(*l.commandeFournisseurLigneId);
        const auto quantite = AffichageDocumentsAchat::lire(saisie.quantite);
        if (!quantite || *quantite < 0)
            throw StateError(messageQuantiteInvalide(l.produitNomHistorique));
        // Zero is a valid answer, not an error. With rests of 6 and 4 and the texts 2 and 0, only
        // the first line is sent, with quantity 2.
        if (*quantite == 0)
            continue;
        // The copy keeps the order link, product and price; quantity, lot and expiry come from the
        // typed state. Where no lot field is drawn, that state still holds the loaded lot and
        // expiry, so they pass through.
        LigneReceptionSaisie copie = saisieLigne;
        copie.ligne.quantiteRecue = *quantite;
        copie.ligne.numeroLot = saisie.lot;
        copie.ligne.dateExpiration =
            saisie.expiration
                ? std::optional<QDateTime>(QDateTime(*saisie.expiration, QTime(0, 0), Qt::LocalTime))
                : std::nullopt;
        // A quantity above the cap has its own message in the verdict. Other refusals share the
        // general one.
        const ResultatLignes verdict = aRecevoir.ajouter(copie);
        if (verdict.refus == RefusLignes::auDelaDuPlafond)
            throw StateError(verdict.francais);
        if (!verdict.accepte())
            throw StateError(messageQuantiteInvalide(l.produitNomHistorique));
    }
    const QList<BonReceptionFournisseurLigne> lignes = aRecevoir.lignesReception();
    if (lignes.isEmpty())
        throw StateError(messageAucuneQuantite());
    // The lot check runs on the final list, so it covers free lines as well and asks no lot for an
    // order line left at 0.
    for (const auto& l : lignes)
        if (suitLesLots(l.produitId) && l.numeroLot.trimmed().isEmpty())
            throw StateError(AchatService::messageNumeroLot(l.produitNomHistorique));
    return lignes;
}

// Returns without a message when a save or a load is under way, or when the supplier or the lines
// are missing. A refusal by lignesAEnregistrer is shown, and nothing is sent.
void AjouterBonReceptionFournisseurPage::enregistrer() {
    const auto fournisseur = fournisseurChoisi();
    if (m_sauvegarde->enCours() || m_chargement || !fournisseur || m_lignes.estVide())
        return;
    QList<BonReceptionFournisseurLigne> lignes;
    try {
        lignes = lignesAEnregistrer();
    } catch (const StateError& refus) {
        MessageBar::show(this, refus.message(), MessageBar::Kind::Error);
        return;
    }
    BonReceptionFournisseurService& service = m_services.receptions;
    const auto commandeId = m_commandeId;
    const auto bonId = m_bonId;
    const qint64 fournisseurId = *fournisseur;
    const QString observations = m_observations->text();
    // The task works on copies and does not use the page. The service is held by reference and
    // must outlive the task.
    m_sauvegarde->lancerEnTache<bool>(
        [&service, commandeId, bonId, fournisseurId, lignes, observations] {
            if (bonId)
                service.modifierBrouillon(*bonId, lignes, observations);
            else
                service.creerBrouillon(commandeId, fournisseurId, lignes, observations);
            return true;
        },
        [](const bool&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
}

} // namespace zelvan
