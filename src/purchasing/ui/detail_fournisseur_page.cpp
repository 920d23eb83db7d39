/*
 * Shows one supplier's record, figures and purchase history, and leads to its statement, its edit
 * form, its deletion and the purchases listed. charger() reads everything in one background task
 * and stores it in the page's fields; afficher() turns them into cards and majActions() sets the
 * title bar buttons from the same state. A saved edit loads the page again, while a successful
 * deletion ends in terminer(). Amounts and access to a purchase depend on m_montantsVisibles,
 * which is read with the supplier and is therefore as old as the last load.
 */
#include "purchasing/ui/detail_fournisseur_page.h"

#include "core/zelvan_exception.h"
#include "purchasing/ui/affichage_achats.h"
#include "purchasing/ui/ajouter_fournisseur_page.h"
#include "purchasing/ui/detail_achat_page.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

// The result of one read, handed from the worker to the page as a whole. A failure in any of its
// parts delivers none of it, so a new supplier is never shown beside an older history.
struct FicheChargee {
    Fournisseur fournisseur;
    QList<AchatGroupe> historique;
    StatistiquesFournisseur statistiques;
    // Amounts stay hidden unless the service says otherwise.
    bool montantsVisibles = false;
};

// Supplier fields are free text: plain format shows "<b>" as typed, and wrapping lets long notes
// grow downwards instead of widening the page.
QLabel* texte(const QString& contenu, qreal taille = 10.5, QFont::Weight poids = QFont::Normal,
              QRgb couleur = ModuleTheme::onSurface) {
    auto* l = new QLabel(contenu);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    FormStyle::appliquerPolice(l, taille, poids);
    FormStyle::appliquerCouleurTexte(l, QColor::fromRgb(couleur));
    return l;
}

// The card has no parent yet; the layout it is added to gives it one.
Card* carte(const QString& nom) {
    auto* c = new Card;
    c->setObjectName(nom);
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(16, 14, 16, 14);
    c->contenu()->setSpacing(8);
    return c;
}

// Rows of a label followed by " :" in bold and its value beside it.
void lignes(Card* c, const QList<QPair<QString, QString>>& elements, bool valeursGrasses) {
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(6);
    int rang = 0;
    for (const auto& [libelle, valeur] : elements) {
        // Top alignment keeps the label level with the first line of a value that wraps over
        // several.
        grille->addWidget(texte(libelle + QStringLiteral(" :"), 10.5, QFont::Bold), rang, 0, Qt::AlignTop);
        grille->addWidget(texte(valeur, 10.5, valeursGrasses ? QFont::Bold : QFont::Normal), rang, 1);
        ++rang;
    }
    // The value column takes the spare width, so the labels stay narrow and the values line up.
    grille->setColumnStretch(1, 1);
    c->contenu()->addLayout(grille);
}

} // namespace

DetailFournisseurPage::DetailFournisseurPage(qint64 fournisseurId, FournisseurService& fournisseurs,
                                             AchatService& achats, SecurityContextService& securite,
                                             QWidget* parent)
    : Page(parent), m_id(fournisseurId), m_fournisseurs(fournisseurs), m_achats(achats),
      m_securite(securite) {
    setObjectName(QStringLiteral("detail-fournisseur-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_releve = m_cadre->addAction(QStringLiteral("supplier-statement"),
                                  Glyphes::icone(Glyphes::Glyphe::Recu, Qt::white),
                                  QStringLiteral("Relevé de compte"), [this] {
                                      // Calling an empty std::function throws, so the callback is
                                      // tested even though the button is normally hidden without
                                      // one.
                                      if (m_ouvrirReleve)
                                          m_ouvrirReleve(this, m_id);
                                  });
    m_modifier = m_cadre->addAction(QStringLiteral("supplier-edit"),
                                    Glyphes::icone(Glyphes::Glyphe::Modifier, Qt::white),
                                    QStringLiteral("Modifier"), [this] { modifier(); });
    m_supprimer = m_cadre->addAction(QStringLiteral("supplier-delete"),
                                     Glyphes::icone(Glyphes::Glyphe::Corbeille, Qt::white),
                                     QStringLiteral("Supprimer"), [this] { supprimer(); });
    auto* colonne = new CenteredScrollColumn(820);
    colonne->setCentrageVertical(false);
    colonne->setMarges(16, 16);
    auto* fiche = new QWidget;
    fiche->setObjectName(QStringLiteral("supplier-sheet-content"));
    m_contenu = new QVBoxLayout(fiche);
    m_contenu->setContentsMargins(0, 0, 0, 0);
    m_contenu->setSpacing(12);
    m_squelette = new SqueletteDetail(QStringLiteral("supplier-sheet"), fiche);
    connect(m_squelette, &SqueletteDetail::reessayer, this, &DetailFournisseurPage::charger);
    colonne->colonne()->addWidget(m_squelette);
    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // This must stay after the widgets are built: charger() calls afficher() before it starts the
    // read, and that uses m_contenu and m_squelette.
    charger();
}

void DetailFournisseurPage::setOuvrirReleve(OuvrirReleve ouvrir) {
    m_ouvrirReleve = std::move(ouvrir);
    // The callback comes after construction, so the statement button's visibility has to be worked
    // out again here.
    majActions();
}

void DetailFournisseurPage::majActions() {
    m_releve->setVisible(m_ouvrirReleve && m_securite.peut(QStringLiteral("releves_fournisseurs.voir")));
    // Editing and deleting need a loaded supplier and no deletion under way. During a reload
    // m_fournisseur keeps its former value, so both buttons stay usable; a failed load empties it
    // and disables them.
    const bool pret = m_fournisseur.has_value() && !m_suppression;
    m_modifier->setEnabled(pret);
    m_supprimer->setEnabled(pret);
}

void DetailFournisseurPage::retranslate() {
    m_cadre->setTitle(selon("Détail du fournisseur", "Supplier details"));
    m_releve->setToolTip(selon("Relevé de compte", "Account statement"));
    m_modifier->setToolTip(selon("Modifier", "Edit"));
    m_supprimer->setToolTip(selon("Supprimer", "Delete"));
    for (QToolButton* b : {m_releve, m_modifier, m_supprimer})
        b->setAccessibleName(b->toolTip());
    majActions();
    // The cards take their language when they are built, so they are rebuilt from the stored
    // fields, without a new read.
    afficher();
}

void DetailFournisseurPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // The worker function captures the service and a copy of the id, not the page, whose fields
    // belong to the GUI thread. The service must outlive the task.
    FournisseurService& service = m_fournisseurs;
    const qint64 id = m_id;
    BackgroundTask::lancer<FicheChargee>(
        this,
        [&service, id] {
            // A missing supplier becomes an exception, which sends it down the same error path as
            // a failed read and skips the history and the statistics.
            const auto fournisseur = service.recupererFournisseurParId(id);
            if (!fournisseur)
                throw StateError(FournisseurService::messageIntrouvable());
            // The braces evaluate from left to right: history, then statistics, then the right to
            // see amounts, all on the worker.
            return FicheChargee{*fournisseur, service.recupererHistoriqueAchats(id),
                                service.statistiquesFournisseur(id), service.montantsVisibles()};
        },
        [this](const FicheChargee& fiche) {
            m_fournisseur = fiche.fournisseur;
            m_historique = fiche.historique;
            m_statistiques = fiche.statistiques;
            m_montantsVisibles = fiche.montantsVisibles;
            // Cleared before the two calls below, because afficher() tests this flag first and
            // would otherwise go on showing the loading state.
            m_chargement = false;
            majActions();
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // Dropping the supplier makes majActions() disable editing and deleting. The former
            // history and figures remain in their fields, but afficher() does not reach them while
            // an error is set.
            m_fournisseur.reset();
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            majActions();
            afficher();
        });
}

void DetailFournisseurPage::afficher() {
    // The old cards are removed in all three states, so nothing of a former supplier stays under a
    // loading or error display. deleteLater() keeps a card alive until the event loop runs again,
    // even if the rebuild began in one of its own signals.
    while (QLayoutItem* item = m_contenu->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // A supplier gone since the list was read is a failure to read it again: its sentence
    // comes with "Réessayer" as any other.
    if (m_chargement) {
        m_squelette->afficherChargement();
    } else if (m_erreur || !m_fournisseur) {
        // The fallback sentence serves the case of no supplier and no recorded error.
        m_squelette->afficherErreur(m_erreur.value_or(FournisseurService::messageIntrouvable()));
    } else {
        m_squelette->afficherContenu();
        m_contenu->addWidget(carteFiche());
        m_contenu->addWidget(carteChiffres());
        auto* titre = texte(selon("Historique des achats", "Purchase history"), 13, QFont::Bold);
        m_contenu->addWidget(titre);
        if (m_historique.isEmpty()) {
            auto* vide = carte(QStringLiteral("supplier-no-purchase"));
            vide->contenu()->addWidget(texte(selon("Aucun achat associé.", "No associated purchase."), 10.5,
                                             QFont::Normal, ModuleTheme::onSurfaceVariant));
            m_contenu->addWidget(vide);
        }
        // The index given to each card is its position in m_historique, which ouvrirAchat() uses
        // to find the purchase again. A completed load replaces the list and rebuilds the cards
        // together, so the two stay in step.
        for (int i = 0; i < m_historique.size(); ++i)
            m_contenu->addWidget(carteAchat(m_historique.at(i), i));
    }
    m_contenu->addStretch(1);
}

QWidget* DetailFournisseurPage::carteFiche() {
    const Fournisseur& f = *m_fournisseur;
    auto* c = carte(QStringLiteral("supplier-record"));
    c->contenu()->addWidget(texte(f.nom, 16, QFont::Bold));
    // An absent value and one made of spaces both give the "not provided" text. Any other value is
    // returned as stored, outer spaces included, because the trim serves the test alone.
    const auto valeur = [](const std::optional<QString>& v) {
        return v && !v->trimmed().isEmpty() ? *v : selon("Non renseignée", "Not provided");
    };
    lignes(c,
           {{QStringLiteral("Contact"), valeur(f.contactPrincipal)},
            {selon("Téléphone", "Phone"), valeur(f.telephone)},
            {QStringLiteral("WhatsApp"), valeur(f.whatsapp)},
            {QStringLiteral("Email"), valeur(f.email)},
            {selon("Adresse", "Address"), valeur(f.adresse)},
            {selon("Observations", "Notes"), valeur(f.observations)},
            {selon("Créé le", "Created on"), AffichageAchats::dateCourte(f.dateCreation)}},
           false);
    return c;
}

QWidget* DetailFournisseurPage::carteChiffres() {
    auto* c = carte(QStringLiteral("supplier-figures"));
    // The table has three rows without amounts and four with them, the total being inserted before
    // the last purchase.
    QList<QPair<QString, QString>> chiffres{
        {selon("Bons d’achat", "Purchase bills"), QString::number(m_statistiques.nombreAchats)},
        {selon("Articles achetés", "Purchased items"), QString::number(m_statistiques.nombreArticles)}};
    // Purchase amounts stay with whoever may see purchase prices.
    if (m_montantsVisibles)
        chiffres.append(qMakePair(selon("Montant total", "Total amount"),
                                  AffichageAchats::fcfa(m_statistiques.montantTotal)));
    chiffres.append(qMakePair(selon("Dernier achat", "Last purchase"),
                              AffichageAchats::dateAvecHeure(m_statistiques.dernierAchat)));
    lignes(c, chiffres, true);
    return c;
}

QWidget* DetailFournisseurPage::carteAchat(const AchatGroupe& a, int index) {
    auto* c = new ListTileCard;
    c->setObjectName(QStringLiteral("supplier-purchase-%1").arg(index));
    c->setGlyphe(Glyphes::Glyphe::Boite);
    c->setTitre(a.estAnnule() ? a.reference + QStringLiteral(" · ") + AffichageAchats::marqueAnnule()
                              : a.reference);
    // Three lines match the subtitle built below, whose two line breaks separate the date, the
    // articles with their optional amount, and the payment.
    c->setLignesMax(3);
    const QString mode = a.modePaiement.value_or(QString()).trimmed();
    // The count is rounded for display, halves away from zero: 7.4 gives 7 and 7.5 gives 8.
    QString articles =
        selon("Articles : ", "Items: ") + QString::number(static_cast<qint64>(std::round(a.nombreArticles)));
    if (m_montantsVisibles)
        articles += QStringLiteral(" · ") + AffichageAchats::fcfa(a.montantTotal);
    c->setSousTitre(
        AffichageAchats::dateAvecHeure(a.dateAchat) + QLatin1Char('\n') + articles + QLatin1Char('\n') +
        selon("Paiement : ", "Payment: ") +
        (mode.isEmpty() ? selon("Non renseignée", "Not provided") : AffichageAchats::modePaiement(mode)));
    // The detail shows prices: only a user who sees them opens it, as from the history.
    c->setActivable(m_montantsVisibles);
    // Without the right to see amounts the card gets no connection at all, so it cannot reach
    // ouvrirAchat().
    if (m_montantsVisibles)
        connect(c, &ListTileCard::active, this, [this, index] { ouvrirAchat(index); });
    return c;
}

void DetailFournisseurPage::ouvrirAchat(int index) {
    auto* nav = Navigator::of(this);
    // The permission is asked again at the click because m_montantsVisibles dates from the last
    // load and the user's rights may have changed since. The bounds test protects the at() call
    // below, which requires a valid index.
    if (!nav || index < 0 || index >= m_historique.size() || !m_montantsVisibles ||
        !m_securite.peut(QStringLiteral("finances.prix_achat")))
        return;
    // The purchase is passed by value, so a later reload of this page does not alter the record on
    // the detail page.
    auto* detail = new DetailAchatPage(m_historique.at(index), m_achats, m_securite);
    // The label flow is passed on only if this page has one; the detail page checks the printing
    // permission itself.
    if (m_etiquettes)
        detail->setOuvrirEtiquettes(DetailAchatPage::etiquettesDepuis(m_etiquettes));
    nav->push(detail);
}

void DetailFournisseurPage::modifier() {
    auto* nav = Navigator::of(this);
    if (!nav || !m_fournisseur || m_suppression)
        return;
    // The form's result can arrive after this page has been destroyed. The QPointer is then null
    // and the callback does nothing.
    QPointer<DetailFournisseurPage> moi(this);
    nav->push(new AjouterFournisseurPage(m_fournisseurs, m_fournisseur), [moi](const QVariant& resultat) {
        // Only a true result triggers a new read; an empty QVariant converts to false and leaves
        // the page as it is.
        if (moi && resultat.toBool())
            moi->charger();
    });
}

void DetailFournisseurPage::supprimer() {
    if (m_suppression || !m_fournisseur)
        return;
    // The confirmation and the deletion both answer later, so each callback goes through this
    // guarded pointer before it touches the page.
    QPointer<DetailFournisseurPage> moi(this);
    ConfirmationDialog::demander(
        this, selon("Supprimer ce fournisseur ?", "Delete this supplier?"),
        selon("La fiche sera supprimée, mais tous les achats et leurs détails resteront conservés avec le "
              "nom du "
              "fournisseur.",
              "The supplier record will be deleted, but all purchases and their details will remain saved "
              "with the "
              "supplier name."),
        selon("Supprimer", "Delete"), selon("Annuler", "Cancel"), [moi](bool confirme) {
            if (!moi || !confirme)
                return;
            // Set once the user has confirmed and before the task starts: until it is cleared,
            // supprimer() and modifier() return at once and majActions() keeps their buttons
            // disabled.
            moi->m_suppression = true;
            moi->majActions();
            FournisseurService& service = moi->m_fournisseurs;
            const qint64 id = moi->m_id;
            // Worked out before the task and captured by value, so a failure message keeps the
            // language in use when the deletion was confirmed.
            const QString prefixe = selon("Suppression impossible : ", "Unable to delete: ");
            BackgroundTask::lancer<bool>(
                moi,
                [&service, id] {
                    // The deletion reports failure by throwing; the true returned after it only
                    // gives the task a value to deliver.
                    service.supprimerFournisseur(id);
                    return true;
                },
                [moi](const bool&) {
                    // m_suppression stays true on success, so no second deletion or edit can start
                    // while the page is ending.
                    if (moi)
                        moi->terminer();
                },
                [moi, prefixe](std::exception_ptr erreur) {
                    if (!moi)
                        return;
                    // The loaded record is still in place after a failure, so clearing the flag is
                    // enough to bring both buttons back and allow another try; the cards need no
                    // rebuild.
                    moi->m_suppression = false;
                    moi->majActions();
                    MessageBar::showFailure(moi, prefixe, erreur);
                });
        });
}

} // namespace zelvan
