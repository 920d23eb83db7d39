/*
 * Runs the form that creates or edits a purchase bill draft, in one of three modes held by
 * `m_origine`: lines typed by hand, lines copied from an order, or quantities to bill on receipt
 * lines. A new bill gets its mode in the constructor, an existing draft gets it from the loaded
 * bill. `charger` reads the data, `appliquer` turns it into the page's state, and `afficherLignes`
 * redraws the cards from that state after each change. Typed and order lines live in `m_lignes`;
 * receipt lines live in `m_facturables`, paired by index with the fields of `m_champsFacturables`.
 * `enregistrer` gathers either kind into bill lines and hands them to the bill service.
 */
#include "purchase_documents/ui/ajouter_bon_achat_fournisseur_page.h"

#include "catalogue/ui/produits_liste_modele.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchase_documents/ui/cadre_formulaire_document_achat.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using AffichageDocumentsAchat::nombre;
} // namespace

// What one reading brings back before the page's state is touched. `bon` is filled only for an
// existing bill, `commande` only for a new bill made from an order, and `facturables` for
// receipts, whether the bill is new or a draft being edited.
struct AjouterBonAchatFournisseurPage::Chargement : LectureFormulaireAchat {
    std::optional<BonAchatFournisseurComplet> bon;
    std::optional<CommandeFournisseurComplete> commande;
    QList<LigneReceptionFacturable> facturables;
    bool commandeCherchee = false;
};

AjouterBonAchatFournisseurPage::AjouterBonAchatFournisseurPage(ServicesPagesDocumentsAchat services,
                                                               OrigineBonAchat origine, QWidget* parent)
    : FormulaireDocumentAchatPage(services, QStringLiteral("bon-achat-form-page"),
                                  QStringLiteral("bill-form"), FiltreProduit::tous, parent),
      m_entree(std::move(origine)) {
    if (!m_entree.bonId) {
        // Receipts win over an order: when both are given, the bill bills the receipts and
        // `m_commandeId` is not set here. With neither, `m_origine` keeps its initial value. An
        // existing bill skips this choice, since `appliquer` takes the origin from the draft.
        if (!m_entree.receptionIds.isEmpty())
            m_origine = BonAchatFournisseur::origineReception();
        else if (m_entree.commandeId)
            m_origine = BonAchatFournisseur::origineCommande();
        if (m_origine == BonAchatFournisseur::origineCommande())
            m_commandeId = m_entree.commandeId;
    }
    using C = CadreFormulaireDocumentAchat;
    connect(m_fournisseur, &SelectField::valeurChoisie, this,
            [this](const QVariant& v) { choisirFournisseur(v.toLongLong()); });
    m_information = C::carteInformation(QStringLiteral("bill-form-info"), m_texteInformation, false);
    m_champs->addWidget(m_information);

    // The typed-entry fields share one container, so that `majEtat` can hide them together for
    // bills made from receipts or an order.
    m_sectionDirecte = new QWidget;
    m_sectionDirecte->setObjectName(QStringLiteral("bill-form-direct"));
    QVBoxLayout* sd = C::sansMarges(m_sectionDirecte, 10);
    ajouterSaisieProduit(sd, {});
    m_prix->setLibelle(QStringLiteral("Prix d’achat"));
    m_remiseLigne = C::champ(QStringLiteral("bill-form-line-discount"), QStringLiteral("0"));
    m_remiseLigne->setLibelle(QStringLiteral("Remise ligne"));
    sd->addWidget(m_remiseLigne);
    ajouterBoutonAjout(sd, [this] { ajouterLigne(); });
    m_champs->addWidget(m_sectionDirecte);
    ajouterZoneLignes();

    m_remiseGlobale = C::champ(QStringLiteral("bill-form-global-discount"), QStringLiteral("0"));
    m_remiseGlobale->setLibelle(QStringLiteral("Remise globale"));
    m_champs->addWidget(m_remiseGlobale);
    m_echeance = new ChampDate(false);
    m_echeance->setObjectName(QStringLiteral("bill-form-due-date"));
    // The shop's clock, as the bill's dates are: a due date from today on.
    const QDate aujourdhui = m_services.horloge.maintenant().date();
    m_echeance->setPlage(aujourdhui, aujourdhui.addDays(3650));
    // The label of the field contains the chosen date, so the texts are rebuilt as soon as the
    // date is set.
    connect(m_echeance, &ChampDate::dateChoisie, this, [this](const QDate& jour) {
        m_echeance->setDate(jour);
        retranslate();
    });
    m_champs->addWidget(m_echeance);
    ajouterObservations();
    auto* enregistrer = new ZelvanButton(ZelvanButton::Genre::Plein);
    enregistrer->setObjectName(QStringLiteral("bill-form-save"));
    enregistrer->setIcone(Glyphes::Glyphe::Enregistrer);
    terminerFormulaire(enregistrer);
}

// Fields standing on a card are left to Qt, which deletes them with their parent; only the
// detached ones are freed here.
AjouterBonAchatFournisseurPage::~AjouterBonAchatFournisseurPage() {
    // The fields of receipt lines not on screen (another supplier's) have no parent.
    for (TextField* champ : m_champsFacturables)
        if (!champ->parentWidget())
            delete champ;
}

// Serves as the full refresh of the page as well as its translation: it rewrites the due date's
// label from the current date and ends by updating the field states and rebuilding the line cards.
// `appliquer` relies on this to show what it has loaded.
void AjouterBonAchatFournisseurPage::retranslate() {
    retraduireCadre(m_entree.bonId ? selon("Modifier le bon d’achat", "Edit supplier purchase bill")
                                   : selon("Nouveau bon d’achat", "New supplier purchase bill"),
                    selon("Ajouter la ligne", "Add line"));
    m_texteInformation->setText(
        selon("Modifiez les quantités pour une facturation partielle. Saisissez zéro pour ignorer une ligne.",
              "Adjust quantities for partial billing. Enter zero to skip a line."));
    m_enregistrer->setText(selon("Enregistrer le brouillon", "Save draft"));
    m_enregistrer->setAccessibleName(m_enregistrer->text());
    const auto jour = m_echeance->date();
    m_echeance->setLibelle(jour ? selon("Échéance : ", "Due date: ") +
                                      jour->toString(QStringLiteral("dd/MM/yyyy"))
                                : selon("Échéance facultative", "Optional due date"));
    m_echeance->activerCalendrier(selon("Échéance facultative", "Optional due date"));
    m_echeance->retraduire();
    majEtat();
    afficherLignes();
}

void AjouterBonAchatFournisseurPage::charger() {
    if (!m_services.documents)
        return;
    // The reading works on copies of the entry and the origin, so it does not depend on the page's
    // members while it runs.
    const OrigineBonAchat entree = m_entree;
    const QString origine = m_origine;
    // A form whose suppliers and products could not be read is not offered empty: the page
    // says why and offers to read again.
    lire<Chargement>(
        [entree, origine](Chargement& c, const ServicesPagesDocumentsAchat& s) {
            BonAchatFournisseurService& bons = s.documents->bons();
            if (entree.bonId) {
                c.bon = bons.recuperer(*entree.bonId);
                // A draft from receipts is edited on the billable lines of its receipts.
                if (c.bon && c.bon->bon.estBrouillon() &&
                    c.bon->bon.typeOrigine == BonAchatFournisseur::origineReception()) {
                    // Each receipt is asked for once, however many draft lines come from it: lines
                    // from receipts 4, 4 and 7 give the list 4, 7.
                    QList<qint64> ids;
                    for (const auto& l : c.bon->lignes)
                        if (l.bonReceptionFournisseurId && !ids.contains(*l.bonReceptionFournisseurId))
                            ids << *l.bonReceptionFournisseurId;
                    if (!ids.isEmpty())
                        c.facturables = bons.listerLignesReceptionFacturables(ids);
                }
            } else if (origine == BonAchatFournisseur::origineReception()) {
                c.facturables = bons.listerLignesReceptionFacturables(entree.receptionIds);
            } else if (origine == BonAchatFournisseur::origineCommande()) {
                c.commandeCherchee = true;
                // The order's id is set here: for a new bill, the constructor chooses this origin
                // only when there is one.
                c.commande = s.commandes.recupererParId(*entree.commandeId);
            }
        },
        [this](const Chargement& c) { appliquer(c); });
}

// Turns a finished reading into the page's state. The order matters: the lines and the supplier
// are settled first, then the quantity fields are created from them, then the supplier list is
// filled with its selection, and the redraw comes last. `prerempli` must receive one value for
// each entry of `m_facturables`, in the same order, because the fields are built by index.
void AjouterBonAchatFournisseurPage::appliquer(const Chargement& c) {
    m_facturables.clear();
    QList<double> prerempli;
    if (c.bon) {
        if (c.bon->bon.estBrouillon()) {
            // The whole loaded bill is kept, not just the values shown, so that `enregistrer`
            // starts from it and carries over what the form has no field for.
            m_bonEdite = c.bon->bon;
            m_origine = c.bon->bon.typeOrigine;
            m_fournisseurId = c.bon->bon.fournisseurId;
            m_commandeId = c.bon->bon.commandeFournisseurId;
            if (c.bon->bon.dateEcheance)
                m_echeance->setDate(c.bon->bon.dateEcheance->date());
            m_remiseGlobale->setText(DisplayFormats::saisie(c.bon->bon.remiseGlobale));
            m_observations->setText(c.bon->bon.observations);
            if (m_origine == BonAchatFournisseur::origineReception()) {
                // The draft's quantities on the lines they bill; 0 for the others.
                for (const auto& l : c.facturables) {
                    // Several draft lines may bill the same receipt line, so their quantities are
                    // added: lines of 2 and 3 prefill its single field with 5.
                    double q = 0;
                    for (const auto& b : c.bon->lignes)
                        if (b.bonReceptionFournisseurLigneId == l.ligneId)
                            q += b.quantite;
                    m_facturables << l;
                    prerempli << q;
                }
            } else {
                // The empty second value means that no remaining quantity is attached to the line,
                // unlike the receipt lines built in `lignesAEnregistrer`.
                for (const auto& l : c.bon->lignes)
                    m_lignes.reprendre({l, std::nullopt});
            }
        }
    } else if (m_origine == BonAchatFournisseur::origineReception()) {
        m_facturables = c.facturables;
        // The first line decides the supplier of the bill. Lines of another supplier stay in the
        // list, but `afficherLignes` does not show them and `lignesAEnregistrer` does not bill
        // them.
        if (!m_facturables.isEmpty())
            m_fournisseurId = m_facturables.first().fournisseurId;
        for (const auto& l : m_facturables)
            prerempli << l.quantiteRestante();
    } else if (m_origine == BonAchatFournisseur::origineCommande()) {
        if (!c.commande) {
            MessageBar::show(this, QStringLiteral("Commande fournisseur introuvable."),
                             MessageBar::Kind::Error);
        } else {
            m_fournisseurId = c.commande->commande.fournisseurId;
            // Emptied first, so that reading the order again does not add its lines a second time.
            m_lignes.vider();
            for (const auto& l : c.commande->lignes) {
                // An order line that has no product id is left out of the bill.
                if (!l.produitId)
                    continue;
                BonAchatFournisseurLigne b;
                b.produitId = l.produitId;
                b.produitNomHistorique = l.produitNomHistorique;
                b.uniteHistorique = l.uniteHistorique;
                b.quantite = l.quantite;
                b.prixAchatUnitaire = l.prixAchatPrevu;
                b.remiseLigne = l.remise;
                b.totalLigne = l.totalLigne;
                m_lignes.reprendre({b, std::nullopt});
            }
        }
    }
    // The fields of an earlier reading are released before new ones are made. Those still on a
    // card are not deleted here: once out of the list, `afficherLignes` no longer detaches them,
    // and they go with their card.
    for (TextField* champ : m_champsFacturables)
        if (!champ->parentWidget())
            delete champ;
    m_champsFacturables.clear();
    for (int i = 0; i < m_facturables.size(); ++i) {
        // Created without a parent for every billable line, including those of another supplier;
        // `afficherLignes` gives a parent to the ones it shows.
        auto* champ = new TextField;
        champ->setObjectName(QStringLiteral("bill-form-billable-%1").arg(m_facturables.at(i).ligneId));
        champ->setLibelle(QStringLiteral("Quantité à facturer maintenant"));
        champ->setAide(QStringLiteral("0 = ignorer cette ligne"));
        champ->setText(DisplayFormats::saisie(prerempli.value(i)));
        m_champsFacturables << champ;
    }
    // Comes after the supplier has been settled above, so that the list opens on it; an invalid
    // QVariant stands for no selection.
    CadreFormulaireDocumentAchat::proposerFournisseurs(
        *m_fournisseur, m_fournisseurs, m_fournisseurId ? QVariant(*m_fournisseurId) : QVariant());
    retranslate();
}

QList<TextField*> AjouterBonAchatFournisseurPage::champsFacturables() const {
    return m_champsFacturables;
}

// Shows and enables the fields according to the origin, the right to see prices and the current
// activity. The supplier can be chosen only on a new bill typed by hand: otherwise it comes from
// the draft, the order or the receipts, and changing it would part the bill from its source.
void AjouterBonAchatFournisseurPage::majEtat() {
    const bool occupe = suivreEtat(false);
    const bool direct = m_origine == BonAchatFournisseur::origineDirecte();
    m_fournisseur->setEnabled(direct && !m_entree.bonId && !occupe);
    m_information->setVisible(m_origine == BonAchatFournisseur::origineReception());
    m_sectionDirecte->setVisible(direct);
    m_prix->setVisible(m_prixVisibles);
    m_remiseLigne->setVisible(m_prixVisibles);
    m_remiseGlobale->setVisible(m_prixVisibles);
}

void AjouterBonAchatFournisseurPage::choisirFournisseur(qint64 fournisseurId) {
    // Repeats the rule that `majEtat` applies to the field, so that a selection signal cannot
    // replace the supplier of a bill whose supplier is fixed.
    if (m_origine != BonAchatFournisseur::origineDirecte() || m_entree.bonId)
        return;
    m_fournisseurId = fournisseurId;
}

// Adds the typed product as a line, or shows one message and leaves the fields as they are for
// correction. The fields are emptied only after the line has been accepted.
void AjouterBonAchatFournisseurPage::ajouterLigne() {
    const SaisieProduit saisie = saisieProduit();
    // A discount that cannot be read counts as 0, and so does the field when prices are hidden,
    // since the user cannot see what it holds.
    const double remise =
        m_prixVisibles ? AffichageDocumentsAchat::lire(m_remiseLigne->text()).value_or(0) : 0;
    // Each entry is a line of its own, a product already billed included.
    if (!saisie.complete() ||
        !m_lignes.ajouterSaisie(*saisie.produit, *saisie.quantite, *saisie.prix, remise).accepte()) {
        MessageBar::show(this, messageLigneInvalide(), MessageBar::Kind::Error);
        return;
    }
    viderSaisieProduit();
    m_remiseLigne->setText(QStringLiteral("0"));
    majEtat();
    afficherLignes();
}

void AjouterBonAchatFournisseurPage::retirerLigne(int index) {
    if (m_origine == BonAchatFournisseur::origineCommande() || !m_lignes.retirer(index).accepte())
        return;
    afficherLignes();
}

// Rebuilds every card from the current state, with one card for each billable receipt line or each
// line of `m_lignes`. It changes neither list, so it can be called after any change.
void AjouterBonAchatFournisseurPage::afficherLignes() {
    // The receipt fields outlive the cards that show them: they keep what was typed.
    for (TextField* champ : m_champsFacturables)
        if (champ->parentWidget())
            champ->setParent(nullptr);
    // Must follow the detaching above: a field still inside its card would be destroyed with it,
    // and `m_champsFacturables` would keep a dangling pointer.
    viderLignes();
    const auto carte = [](const QString& nom) {
        auto* c = new Card;
        c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        c->contenu()->setContentsMargins(14, 10, 14, 10);
        c->contenu()->setSpacing(4);
        auto* titre = new StyledLabel(nom);
        titre->setTaille(12, QFont::DemiBold);
        titre->setWordWrap(true);
        c->contenu()->addWidget(titre);
        return c;
    };
    if (m_origine == BonAchatFournisseur::origineReception()) {
        for (int i = 0; i < m_facturables.size(); ++i) {
            const LigneReceptionFacturable& l = m_facturables.at(i);
            // Skipped rather than filtered out beforehand, so that `i` remains the index shared by
            // the line and its field.
            if (m_fournisseurId != l.fournisseurId)
                continue;
            Card* c = carte(l.produitNomHistorique);
            c->setObjectName(QStringLiteral("bill-form-billable-card-%1").arg(i));
            auto* reception = new StyledLabel(selon("Réception : ", "Receipt: ") + l.receptionReference,
                                              StyledLabel::Role::Secondaire);
            auto* quantites = new StyledLabel(
                selon("Reçue : ", "Received: ") + nombre(l.quantiteRecue) +
                    selon(" · Déjà facturée : ", " · Already invoiced: ") + nombre(l.quantiteFacturee) +
                    selon(" · Restante : ", " · Remaining: ") + nombre(l.quantiteRestante()),
                StyledLabel::Role::Secondaire);
            quantites->setWordWrap(true);
            c->contenu()->addWidget(reception);
            c->contenu()->addWidget(quantites);
            c->contenu()->addWidget(m_champsFacturables.at(i));
            m_layoutLignes->addWidget(c);
        }
        return;
    }
    for (int i = 0; i < m_lignes.taille(); ++i) {
        const BonAchatFournisseurLigne& l = m_lignes.at(i).ligne;
        Card* c = carte(l.nomAffiche());
        c->setObjectName(QStringLiteral("bill-form-line-%1").arg(i));
        auto* rangee = new QHBoxLayout;
        // A quantity of 2.5 with the unit "kg" reads "2,50 kg"; without the right to see prices,
        // the text ends there.
        QString detail = nombre(l.quantite) +
                         (l.uniteHistorique.isEmpty() ? QString() : QLatin1Char(' ') + l.uniteHistorique);
        if (m_prixVisibles)
            detail += QStringLiteral(" × ") + nombre(l.prixAchatUnitaire) + QStringLiteral(" = ") +
                      nombre(l.totalCalcule()) + QStringLiteral(" FCFA");
        auto* texte = new StyledLabel(detail, StyledLabel::Role::Secondaire);
        texte->setWordWrap(true);
        rangee->addWidget(texte, 1);
        // Follows the same rule as `retirerLigne`, so no button is offered that would do nothing.
        if (m_origine != BonAchatFournisseur::origineCommande()) {
            QToolButton* retirer = CadreFormulaireDocumentAchat::boutonRetirer(
                QStringLiteral("bill-form-line-delete-%1").arg(i), selon("Retirer la ligne", "Remove line"));
            connect(retirer, &QToolButton::clicked, this, [this, i] { retirerLigne(i); });
            rangee->addWidget(retirer);
        }
        c->contenu()->addLayout(rangee);
        m_layoutLignes->addWidget(c);
    }
}

// Looks up the chosen supplier among those loaded. The result is empty when none is chosen or the
// list does not hold it, in which case `enregistrer` leaves the bill's supplier name as it was.
std::optional<Fournisseur> AjouterBonAchatFournisseurPage::fournisseurDuBon() const {
    for (const auto& fr : m_fournisseurs)
        if (fr.id && m_fournisseurId && *fr.id == *m_fournisseurId)
            return fr;
    return std::nullopt;
}

// Gives the lines to save, or throws a `StateError` whose message `enregistrer` shows. Typed and
// order lines are taken as they stand, while receipt lines are built from the quantity fields. For
// a line with 6 left at a price of 500, entering 4 gives a line totalling 2000, 0 leaves the line
// out, and -1 stops the whole save.
QList<BonAchatFournisseurLigne> AjouterBonAchatFournisseurPage::lignesAEnregistrer() const {
    if (m_origine != BonAchatFournisseur::origineReception())
        return m_lignes.lignesBon();
    // Each receipt line is held to what it has left to bill.
    LignesBonAchat aFacturer;
    for (int i = 0; i < m_facturables.size(); ++i) {
        const LigneReceptionFacturable& l = m_facturables.at(i);
        if (m_fournisseurId != l.fournisseurId)
            continue;
        const auto quantite = AffichageDocumentsAchat::lire(m_champsFacturables.at(i)->text());
        if (!quantite || *quantite < 0)
            throw StateError(messageQuantiteInvalide(l.produitNomHistorique));
        if (*quantite == 0)
            continue;
        LigneFactureSaisie saisie;
        // This is the ceiling `ajouter` compares the quantity with, so it must be set before the
        // call.
        saisie.resteAFacturer = l.quantiteRestante();
        BonAchatFournisseurLigne& b = saisie.ligne;
        b.produitId = l.produitId;
        b.produitNomHistorique = l.produitNomHistorique;
        b.uniteHistorique = l.uniteHistorique;
        b.quantite = *quantite;
        b.prixAchatUnitaire = l.prixAchatUnitaire;
        b.totalLigne = *quantite * l.prixAchatUnitaire;
        // These two ids tie the draft to its receipts: when it is edited again, `charger` finds
        // the receipts by the first and `appliquer` restores the quantities by the second. Without
        // them the draft would reopen with no quantities on its receipt lines.
        b.bonReceptionFournisseurId = l.receptionId;
        b.bonReceptionFournisseurLigneId = l.ligneId;
        const ResultatLignes verdict = aFacturer.ajouter(saisie);
        // Going over the remaining quantity has a message of its own; any other refusal is
        // reported as an invalid quantity for the product.
        if (verdict.refus == RefusLignes::auDelaDuPlafond)
            throw StateError(verdict.francais);
        if (!verdict.accepte())
            throw StateError(messageQuantiteInvalide(l.produitNomHistorique));
    }
    return aFacturer.lignesBon();
}

// Saves the draft unless a save or a reading is under way, the documents' services are absent or
// no supplier is set; in those cases it returns without a message. The lines are checked before
// the bill is put together, so a refused entry starts no save.
void AjouterBonAchatFournisseurPage::enregistrer() {
    if (!m_services.documents || m_sauvegarde->enCours() || m_chargement || !m_fournisseurId)
        return;
    QList<BonAchatFournisseurLigne> lignes;
    try {
        lignes = lignesAEnregistrer();
        // Reached when no line was entered, or when every receipt quantity is 0. It is thrown so
        // that the same handler shows it.
        if (lignes.isEmpty())
            throw StateError(messageAucuneQuantite());
    } catch (const StateError& refus) {
        MessageBar::show(this, refus.message(), MessageBar::Kind::Error);
        return;
    }
    // An edited draft starts from its loaded values and a new bill from an empty one; the form's
    // values are then written over it.
    BonAchatFournisseur bon = m_bonEdite.value_or(BonAchatFournisseur{});
    bon.fournisseurId = *m_fournisseurId;
    if (const auto fr = fournisseurDuBon())
        bon.fournisseurNomHistorique = fr->nom;
    bon.commandeFournisseurId = m_commandeId;
    bon.typeOrigine = m_origine;
    // The purchase date is the moment of the latest save.
    bon.dateAchat = QDateTime();
    // Only the day counts: it is stored at midnight, and `appliquer` reads back the date alone.
    if (const auto jour = m_echeance->date())
        bon.dateEcheance = QDateTime(*jour, QTime(0, 0));
    // Read even when prices are hidden: the hidden field still holds the discount that `appliquer`
    // loaded, so a user without that right does not reset it to 0 by saving. Text that cannot be
    // read counts as 0.
    bon.remiseGlobale = AffichageDocumentsAchat::lire(m_remiseGlobale->text()).value_or(0);
    bon.observations = m_observations->text();
    BonAchatFournisseurService& service = m_services.documents->bons();
    const auto id = m_entree.bonId;
    // The bill, its id and its lines are captured by value, so typing during the save does not
    // alter what is written. The service is captured by reference and must outlive the task.
    m_sauvegarde->lancerEnTache<qint64>(
        [&service, bon, id, lignes] { return service.enregistrerBrouillon(bon, id, lignes); },
        [](const qint64&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
}

} // namespace zelvan
