/*
 * Edits the shop's MTN and Orange receiving accounts and its list of bank accounts, then saves
 * them together through the settings service. A read on a background task fills the widgets, the
 * two operator blocks and m_comptes; edits stay in these until formulaire gathers them into one
 * settings value that enregistrer hands to a second task. m_chargement, m_enregistrement and
 * m_charge decide what may be used meanwhile, and majEtat, majOperateur and majComptes redraw from
 * that state after a change. When the stored account list cannot be read, m_illisible replaces the
 * rows with a warning and a button that starts an empty list and reads the settings again.
 */
#include "payments/ui/paiements_electroniques_settings_page.h"

#include "core/app_settings_service.h"
#include "core/horloge.h"
#include "payments/regles_paiements_electroniques.h"
#include "payments/ui/compte_bancaire_dialog.h"
#include "platform/selecteur_image.h"
#include "printing/image_document.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/form_style.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// Side of the square preview in pixels. lireQr scales pictures to 8 less, 152, so that they stay
// clear of the border drawn round the label.
constexpr int coteApercu = 160;

// Plain text matters here: bank names, holders and account numbers typed by the user go through
// these labels, and automatic detection could render a name containing tags as rich text.
QLabel* texte(const QString& nom, int taille = 11, QFont::Weight poids = QFont::Normal) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    FormStyle::appliquerPolice(l, taille, poids);
    return l;
}

TextField* champ(const QString& nom) {
    auto* c = new TextField;
    c->setObjectName(nom);
    return c;
}

} // namespace

// The order of the body counts. The operator words come first because labels and messages are
// built from them, construire creates every widget that retranslate and majEtat dereference, and
// charger starts last because it calls majEtat at once.
PaiementsElectroniquesSettingsPage::PaiementsElectroniquesSettingsPage(
    AppSettingsService& reglages, std::shared_ptr<SelecteurImage> selecteur, Horloge& horloge,
    QWidget* parent)
    : Page(parent), m_reglages(reglages), m_selecteur(std::move(selecteur)), m_horloge(horloge) {
    setObjectName(QStringLiteral("paiements-electroniques-settings-page"));
    m_mtn.mot = QStringLiteral("MTN");
    m_orange.mot = QStringLiteral("Orange");
    construire();
    connectRetranslation();
    charger();
}

// Builds the whole page once, without any text: the wording is set by retranslate, so that a
// language change can run over the same widgets. Account rows are the exception, since majComptes
// creates them afresh each time.
void PaiementsElectroniquesSettingsPage::construire() {
    m_squelette.remplir(this);
    auto* colonne = m_squelette.colonne()->colonne();
    colonne->setSpacing(14);

    m_historique = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_historique->setObjectName(QStringLiteral("paiement-historique"));
    m_historique->setIcone(Glyphes::Glyphe::Historique);
    // Hidden until setOuvertureHistorique supplies something to open.
    m_historique->setVisible(false);
    connect(m_historique, &QPushButton::clicked, this, [this] { ouvrirHistorique(); });
    colonne->addWidget(m_historique, 0, Qt::AlignLeft);

    // Both operators share one construction routine. The loop goes over addresses of the members,
    // not copies, because the code tells MTN from Orange by comparing the block's address with
    // that of m_mtn.
    for (auto* bloc : {&m_mtn, &m_orange}) {
        auto* carte = new Card;
        carte->setObjectName(bloc == &m_mtn ? QStringLiteral("paiement-bloc-mtn")
                                            : QStringLiteral("paiement-bloc-orange"));
        construireOperateur(*bloc, carte);
        colonne->addWidget(carte);
    }

    auto* banque = new Card;
    banque->setObjectName(QStringLiteral("paiement-bloc-banque"));
    auto* enteteBanque = new QHBoxLayout;
    auto* iconeBanque = new QLabel;
    iconeBanque->setPixmap(
        Glyphes::pastilleTeintee(Glyphes::Glyphe::Entreprise, QColor::fromRgb(ModuleTheme::primary), 40));
    enteteBanque->addWidget(iconeBanque);
    auto* textesBanque = new QVBoxLayout;
    m_titreBanque = texte(QStringLiteral("paiement-banque-titre"), 12, QFont::Bold);
    m_sousTitreBanque = texte(QStringLiteral("paiement-banque-sous-titre"), 10);
    FormStyle::appliquerCouleurTexte(m_sousTitreBanque, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    textesBanque->addWidget(m_titreBanque);
    textesBanque->addWidget(m_sousTitreBanque);
    enteteBanque->addLayout(textesBanque, 1);
    banque->contenu()->addLayout(enteteBanque);
    // The warning and the button below it are shown while m_illisible is set; majComptes switches
    // them against the add button, so that the two ways of changing the list are not offered
    // together.
    m_avertissement = texte(QStringLiteral("paiement-banque-illisible"), 10, QFont::DemiBold);
    FormStyle::appliquerCouleurTexte(m_avertissement, QColor::fromRgb(ModuleTheme::warning));
    banque->contenu()->addWidget(m_avertissement);
    m_repartir = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_repartir->setObjectName(QStringLiteral("paiement-banque-repartir"));
    banque->contenu()->addWidget(m_repartir, 0, Qt::AlignLeft);
    connect(m_repartir, &QPushButton::clicked, this, [this] { repartirDeListeVide(); });
    // An empty layout that majComptes fills and empties. It sits between the fixed widgets of the
    // card, so rebuilding the rows leaves the heading and the buttons in place.
    m_lignesComptes = new QVBoxLayout;
    m_lignesComptes->setSpacing(8);
    banque->contenu()->addLayout(m_lignesComptes);
    m_ajouterCompte = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_ajouterCompte->setObjectName(QStringLiteral("paiement-banque-ajouter"));
    m_ajouterCompte->setIcone(Glyphes::Glyphe::Plus);
    banque->contenu()->addWidget(m_ajouterCompte, 0, Qt::AlignLeft);
    // No account means an addition; the row menu calls the same method with an account to edit it.
    connect(m_ajouterCompte, &QPushButton::clicked, this, [this] { ajouterOuModifierCompte(std::nullopt); });
    colonne->addWidget(banque);

    m_enregistrer = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_enregistrer->setObjectName(QStringLiteral("paiement-enregistrer"));
    m_enregistrer->setIcone(Glyphes::Glyphe::Enregistrer);
    colonne->addWidget(m_enregistrer);
    connect(m_enregistrer, &QPushButton::clicked, this, [this] { enregistrer(); });
    colonne->addStretch(1);
    m_squelette.afficherChargement(true);
    // Must come after the last widget is created, because majEtat dereferences the operator
    // blocks, the account buttons and the save button.
    majEtat();
}

// Fills one operator's card and stores the widgets in its block. The block must be m_mtn or
// m_orange itself: any other address, a copy of m_mtn included, would be taken for Orange, and the
// switch's handler keeps a reference to it for as long as the page lives.
void PaiementsElectroniquesSettingsPage::construireOperateur(BlocOperateur& bloc, Card* carte) {
    const bool mtn = &bloc == &m_mtn;
    const QString prefixe = mtn ? QStringLiteral("paiement-mtn") : QStringLiteral("paiement-orange");
    bloc.interrupteur = new SwitchRow;
    bloc.interrupteur->setObjectName(prefixe + QStringLiteral("-actif"));
    carte->contenu()->addWidget(bloc.interrupteur);
    // The new value is not needed from the signal, since majOperateur asks the switch itself. That
    // lets the same method serve the switch, a new picture, a load and a language change.
    connect(bloc.interrupteur, &SwitchRow::bascule, this, [this, &bloc](bool) { majOperateur(bloc); });
    // One container for everything below the switch, so that majOperateur can hide it and majEtat
    // disable it in a single call. Hiding it keeps the typed values, which are still saved for an
    // operator that is switched off.
    bloc.champs = new QWidget;
    auto* colonne = new QVBoxLayout(bloc.champs);
    colonne->setContentsMargins(0, 0, 0, 0);
    bloc.nom = champ(prefixe + QStringLiteral("-nom"));
    bloc.numero = champ(prefixe + QStringLiteral("-numero"));
    // A hint for on-screen keyboards; it does not filter what is typed or pasted. The number is
    // checked by validerOperateur and normalised in formulaire.
    bloc.numero->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    bloc.code = champ(prefixe + QStringLiteral("-code"));
    colonne->addWidget(bloc.nom);
    colonne->addWidget(bloc.numero);
    colonne->addWidget(bloc.code);
    bloc.apercu = new QLabel;
    bloc.apercu->setObjectName(prefixe + QStringLiteral("-apercu"));
    bloc.apercu->setFixedSize(coteApercu, coteApercu);
    bloc.apercu->setAlignment(Qt::AlignCenter);
    bloc.apercu->setTextFormat(Qt::PlainText);
    bloc.apercu->setWordWrap(true);
    bloc.apercu->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 8px; }")
                                   .arg(ModuleTheme::css(ModuleTheme::divider)));
    colonne->addWidget(bloc.apercu, 0, Qt::AlignLeft);
    auto* boutons = new QHBoxLayout;
    bloc.importer = new ZelvanButton(ZelvanButton::Genre::Contour);
    bloc.importer->setObjectName(prefixe + QStringLiteral("-importer"));
    bloc.importer->setIcone(Glyphes::Glyphe::Image);
    bloc.retirer = new ZelvanButton(ZelvanButton::Genre::Texte);
    bloc.retirer->setObjectName(prefixe + QStringLiteral("-retirer"));
    bloc.retirer->setIcone(Glyphes::Glyphe::Corbeille);
    boutons->addWidget(bloc.importer);
    boutons->addWidget(bloc.retirer);
    boutons->addStretch(1);
    colonne->addLayout(boutons);
    connect(bloc.importer, &QPushButton::clicked, this, [this, mtn] { choisirQr(mtn); });
    connect(bloc.retirer, &QPushButton::clicked, this, [this, mtn] { retirerQr(mtn); });
    carte->contenu()->addWidget(bloc.champs);
}

// The asterisk marks the two fields that validerOperateur checks, the name and the number; the
// merchant code is optional. The import button is left out because its wording also depends on
// whether the picture file exists, which majOperateur looks up.
void PaiementsElectroniquesSettingsPage::retraduireOperateur(BlocOperateur& bloc) {
    const bool mtn = &bloc == &m_mtn;
    bloc.interrupteur->setTitre(mtn ? QStringLiteral("MTN MoMo") : QStringLiteral("Orange Money"));
    bloc.interrupteur->setSousTitre(mtn ? selon("Compte de réception et QR marchand MTN MoMo.",
                                                "MTN MoMo receiving account and merchant QR.")
                                        : selon("Compte de réception et QR marchand Orange Money.",
                                                "Orange Money receiving account and merchant QR."));
    bloc.nom->setLibelle(selon(QStringLiteral("Nom du compte %1 *").arg(bloc.mot),
                               QStringLiteral("%1 account name *").arg(bloc.mot)));
    bloc.numero->setLibelle(
        selon(QStringLiteral("Numéro %1 *").arg(bloc.mot), QStringLiteral("%1 number *").arg(bloc.mot)));
    bloc.code->setLibelle(selon(QStringLiteral("Code marchand %1").arg(bloc.mot),
                                QStringLiteral("%1 merchant code").arg(bloc.mot)));
    bloc.retirer->setText(selon("Retirer", "Remove"));
    bloc.retirer->setAccessibleName(bloc.retirer->text());
}

// Takes a function rather than a finished page, so that the history is built when it is asked for.
// Passing an empty function hides the button again.
void PaiementsElectroniquesSettingsPage::setOuvertureHistorique(std::function<QWidget*()> fabrique) {
    m_fabriqueHistorique = std::move(fabrique);
    m_historique->setVisible(static_cast<bool>(m_fabriqueHistorique));
}

// Both conditions are tested before the factory is called, so no history page is created when
// there is no navigator to receive it.
void PaiementsElectroniquesSettingsPage::ouvrirHistorique() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || !m_fabriqueHistorique)
        return;
    navigateur->push(m_fabriqueHistorique());
}

// Serves as a refresh as well as a translation: the save button's text follows m_enregistrement,
// and the calls at the end redraw the operator blocks and rebuild the account rows. This is why
// loading and saving call it when the language has not changed.
void PaiementsElectroniquesSettingsPage::retranslate() {
    m_squelette.cadre()->setTitle(selon("Paiements électroniques", "Electronic payments"));
    m_historique->setText(selon("Historique des paiements", "Payment history"));
    m_historique->setAccessibleName(m_historique->text());
    retraduireOperateur(m_mtn);
    retraduireOperateur(m_orange);
    m_titreBanque->setText(selon("Comptes bancaires", "Bank accounts"));
    m_sousTitreBanque->setText(selon("Ajoutez plusieurs comptes et choisissez celui utilisé par défaut.",
                                     "Add several accounts and choose the one used by default."));
    m_avertissement->setText(selon(
        "La liste des comptes bancaires enregistrée est illisible : elle est gardée telle quelle et "
        "l’enregistrement ne la modifie pas.",
        "The stored bank account list is unreadable: it is kept as it is and saving does not change it."));
    m_repartir->setText(selon("Repartir d’une liste vide", "Start from an empty list"));
    m_repartir->setAccessibleName(m_repartir->text());
    m_ajouterCompte->setText(selon("Ajouter un compte bancaire", "Add a bank account"));
    m_ajouterCompte->setAccessibleName(m_ajouterCompte->text());
    m_enregistrer->setText(m_enregistrement ? selon("Enregistrement…", "Saving…")
                                            : selon("Enregistrer les paramètres", "Save settings"));
    m_enregistrer->setAccessibleName(m_enregistrer->text());
    majOperateur(m_mtn);
    majOperateur(m_orange);
    majComptes();
}

// Used at opening and again after repartirDeListeVide. Controls are locked before the task starts,
// so nothing typed during the read can be overwritten by its answer.
void PaiementsElectroniquesSettingsPage::charger() {
    m_chargement = true;
    m_squelette.afficherChargement(true);
    majEtat();
    // The worker captures the service by reference and not the page, so it touches no widget; the
    // service must outlive the task. The two handlers below do use the page and its widgets.
    BackgroundTask::lancer<PaiementsElectroniquesSettings>(
        this, [&reglages = m_reglages] { return reglages.chargerPaiementsElectroniques(); },
        [this](const PaiementsElectroniquesSettings& p) {
            m_mtn.nom->setText(p.mtnNomCompte);
            m_mtn.numero->setText(p.mtnNumero);
            m_mtn.code->setText(p.mtnCodeMarchand);
            m_orange.nom->setText(p.orangeNomCompte);
            m_orange.numero->setText(p.orangeNumero);
            m_orange.code->setText(p.orangeCodeMarchand);
            m_mtn.interrupteur->setChecked(p.mtnActif);
            m_orange.interrupteur->setChecked(p.orangeActif);
            m_mtn.chemin = p.mtnQrImagePath;
            m_orange.chemin = p.orangeQrImagePath;
            // Holds a value when the stored account list could not be read. It has to be set
            // before retranslate, whose call to majComptes chooses between the rows and the
            // warning.
            m_illisible = p.comptesBancairesIllisibles;
            // Normalised on arrival, as after an addition, an edit, a switch or a deletion, so the
            // rows show the same default account that formulaire will send.
            m_comptes = ReglesPaiementsElectroniques::normaliserCompteParDefaut(p.comptesBancaires);
            m_chargement = false;
            // Set by a successful read and not cleared afterwards. If the first read fails it
            // stays false, and both majEtat and enregistrer refuse to save the empty form.
            m_charge = true;
            m_squelette.afficherChargement(false);
            retranslate();
            majEtat();
        },
        [this](std::exception_ptr erreur) {
            // The page is still translated and unlocked after a failure, so that its labels are
            // present under the error message; the save button remains disabled if nothing has
            // been read yet.
            m_chargement = false;
            m_squelette.afficherChargement(false);
            retranslate();
            majEtat();
            MessageBar::show(this,
                             selon("Impossible de charger les paramètres de paiement : ",
                                   "Unable to load payment settings: ") +
                                 BackgroundTask::message(erreur),
                             MessageBar::Kind::Error);
        });
}

// Brings one block in line with its switch and its picture path. It may be called as often as
// needed: the path in cheminLu keeps a language change or a switch from decoding the same picture
// again.
void PaiementsElectroniquesSettingsPage::majOperateur(BlocOperateur& bloc) {
    bloc.champs->setVisible(bloc.interrupteur->isChecked());
    // Decides the wording alone. If the stored path points to a file that has been deleted, the
    // button says "Import" while the remove button is still shown, because that one depends on the
    // path.
    const bool existe = !bloc.chemin.isEmpty() && QFileInfo(bloc.chemin).isFile();
    // The picture is read as every printed picture is (a local file under the size limit) and
    // decoded on the worker, once per path; the preview shows the answer of the latest path.
    if (bloc.chemin != bloc.cheminLu) {
        // Noted before the read starts, so that further calls during decoding do not launch it
        // again. An emptied path also differs from the old one and goes through lireQr, which
        // makes the empty answer the latest and keeps a slower earlier picture from appearing.
        bloc.cheminLu = bloc.chemin;
        bloc.apercu->setPixmap(QPixmap());
        lireQr(bloc);
    }
    // Setting a text on a QLabel removes its pixmap, hence the test. The text also stands while a
    // picture is being decoded and remains if that fails.
    if (bloc.apercu->pixmap().isNull())
        bloc.apercu->setText(selon("Aucun QR importé", "No QR imported"));
    bloc.importer->setText(existe ? selon(QStringLiteral("Changer le QR ") + bloc.mot,
                                          QStringLiteral("Change the %1 QR").arg(bloc.mot))
                                  : selon(QStringLiteral("Importer le QR ") + bloc.mot,
                                          QStringLiteral("Import the %1 QR").arg(bloc.mot)));
    bloc.importer->setAccessibleName(bloc.importer->text());
    // Offered for any stored path, so that the path of a deleted file can be cleared.
    bloc.retirer->setVisible(!bloc.chemin.isEmpty());
}

// Decodes the block's picture away from the interface thread. Path and label are copied out first,
// so the worker reads its own string and not a block the user may be changing. Each block has its
// own lectureQr, so reading one operator's picture does not displace the other's.
void PaiementsElectroniquesSettingsPage::lireQr(BlocOperateur& bloc) {
    const QString chemin = bloc.chemin;
    QLabel* apercu = bloc.apercu;
    bloc.lectureQr.lancer<QImage>(
        this,
        [chemin]() -> QImage {
            // An empty path or an unreadable file ends in a null image, which the handler below
            // ignores, leaving the text set by majOperateur.
            const auto octets = chemin.isEmpty() ? std::nullopt : lireImageDocument(chemin);
            if (!octets)
                return {};
            QBuffer tampon;
            tampon.setData(*octets);
            tampon.open(QIODevice::ReadOnly);
            QImageReader lecteur(&tampon);
            // Applies the orientation stored in the file, without which a photo taken with the
            // phone turned could appear on its side.
            lecteur.setAutoTransform(true);
            const QImage image = lecteur.read();
            // A null image is returned as it is. Others are fitted inside 152 by 152 with their
            // proportions kept: 608 by 304 becomes 152 by 76. Smaller pictures are enlarged in the
            // same way.
            return image.isNull() ? image
                                  : image.scaled(coteApercu - 8, coteApercu - 8, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
        },
        // The label belongs to the page, which the task delivers to only while it is open.
        [apercu](const QImage& image) {
            // The conversion to QPixmap waits until here because pixmaps belong to the interface
            // thread, whereas QImage can be used on the worker.
            if (!image.isNull())
                apercu->setPixmap(QPixmap::fromImage(image));
        },
        [](std::exception_ptr) {});
}

// Rebuilds the account rows from m_comptes instead of updating them, so every change to the list,
// to the language or to m_enregistrement must be followed by a call. It ends early in two cases:
// an unreadable list shows no rows, and an empty one shows a single sentence.
void PaiementsElectroniquesSettingsPage::majComptes() {
    // takeAt hands over the layout item, which is deleted here, but not the widget inside it. The
    // widget goes through deleteLater because the rebuild can be started by that row's own menu,
    // whose signal is still being delivered.
    while (auto* element = m_lignesComptes->takeAt(0)) {
        if (auto* w = element->widget())
            w->deleteLater();
        delete element;
    }
    const bool illisible = m_illisible.has_value();
    m_avertissement->setVisible(illisible);
    m_repartir->setVisible(illisible);
    m_ajouterCompte->setVisible(!illisible);
    if (illisible)
        return;
    if (m_comptes.isEmpty()) {
        auto* vide = texte(QStringLiteral("paiement-banque-vide"), 10);
        vide->setText(selon("Aucun compte bancaire configuré.", "No bank account configured."));
        FormStyle::appliquerCouleurTexte(vide, QColor::fromRgb(ModuleTheme::hint));
        m_lignesComptes->addWidget(vide);
        return;
    }
    for (const CompteBancaire& compte : std::as_const(m_comptes)) {
        auto* ligne = new QWidget;
        ligne->setObjectName(QStringLiteral("paiement-compte-") + compte.id);
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(0, 0, 0, 0);
        auto* icone = new QLabel;
        icone->setPixmap(
            Glyphes::pixmap(compte.parDefaut ? Glyphes::Glyphe::Etoile : Glyphes::Glyphe::Entreprise,
                            QColor::fromRgb(ModuleTheme::primary), 24));
        h->addWidget(icone);
        auto* textes = new QVBoxLayout;
        auto* nom = texte(QStringLiteral("paiement-compte-nom"), 11, QFont::Bold);
        nom->setText(compte.nomBanque);
        auto* details = texte(QStringLiteral("paiement-compte-details"), 10);
        // Holder and number on two lines, with a third for the default account. The label is plain
        // text, so the line breaks are shown as they are.
        QString lignes = compte.titulaire + QLatin1Char('\n') + compte.numeroCompte;
        if (compte.parDefaut)
            lignes += QLatin1Char('\n') + selon("Compte par défaut", "Default account");
        details->setText(lignes);
        FormStyle::appliquerCouleurTexte(details, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
        textes->addWidget(nom);
        textes->addWidget(details);
        h->addLayout(textes, 1);
        auto* actif = new ToggleSwitch;
        actif->setObjectName(QStringLiteral("paiement-compte-actif"));
        // The state is set before the signal is connected. The other way round, building the row
        // of an active account would call basculerCompte, which queues another rebuild, which
        // would do the same again.
        actif->setChecked(compte.actif);
        actif->setAccessibleName(selon("Compte actif", "Active account") + QStringLiteral(" ") +
                                 compte.nomBanque);
        // Rows are outside majEtat's reach, so their locking during a save is decided here;
        // enregistrer gets it by calling retranslate, which rebuilds them.
        actif->setEnabled(!m_enregistrement);
        // Handlers keep the identifier, not a reference to the account, because m_comptes is
        // reassigned while the row exists.
        const QString id = compte.id;
        connect(actif, &QAbstractButton::toggled, this, [this, id](bool on) { basculerCompte(id, on); });
        h->addWidget(actif);
        auto* menu = new ActionMenuButton(selon("Actions du compte", "Account actions"));
        menu->setObjectName(QStringLiteral("paiement-compte-menu"));
        menu->setEnabled(!m_enregistrement);
        const bool parDefaut = compte.parDefaut;
        // The default account gets two entries, edit and delete; the others get "Set as default"
        // in front of them. The second value of each entry is the untranslated key compared in the
        // handler below.
        menu->setEntrees([this, parDefaut] {
            QList<ActionMenuButton::Entree> entrees;
            if (!parDefaut)
                entrees << ActionMenuButton::Entree{selon("Définir par défaut", "Set as default"),
                                                    QStringLiteral("defaut")};
            entrees << ActionMenuButton::Entree{selon("Modifier", "Edit"), QStringLiteral("modifier")}
                    << ActionMenuButton::Entree{selon("Supprimer", "Delete"), QStringLiteral("supprimer")};
            return entrees;
        });
        connect(menu, &ActionMenuButton::entreeChoisie, this, [this, id](const QString& action) {
            if (action == QLatin1String("defaut")) {
                definirParDefaut(id);
            } else if (action == QLatin1String("modifier")) {
                for (const auto& c : std::as_const(m_comptes))
                    if (c.id == id) {
                        // Passing the account makes an optional holding a copy, so the dialog does
                        // not depend on this element staying in the list.
                        ajouterOuModifierCompte(c);
                        break;
                    }
            } else if (action == QLatin1String("supprimer")) {
                supprimerCompte(id);
            }
        });
        h->addWidget(menu);
        m_lignesComptes->addWidget(ligne);
    }
}

// Single place for locking the fixed controls; call it after changing m_chargement,
// m_enregistrement or m_charge. The history button is left usable throughout.
void PaiementsElectroniquesSettingsPage::majEtat() {
    const bool libre = !m_enregistrement && !m_chargement;
    for (auto* bloc : {&m_mtn, &m_orange}) {
        bloc->interrupteur->setModifiable(libre);
        bloc->champs->setEnabled(libre);
    }
    m_ajouterCompte->setEnabled(libre);
    m_repartir->setEnabled(libre);
    // Until a read succeeded, a save would write the starting values over the stored keys.
    m_enregistrer->setEnabled(libre && m_charge);
    m_enregistrer->setOccupe(m_enregistrement);
}

// Asks for a picture and notes its path in the block; nothing is stored in the settings until the
// form is saved. A cancelled choice returns no path and leaves the current one, while an error
// from the picker is shown as a message.
void PaiementsElectroniquesSettingsPage::choisirQr(bool mtn) {
    if (!m_selecteur || m_enregistrement)
        return;
    std::optional<QString> chemin;
    try {
        chemin = m_selecteur->choisir(SelecteurImage::Source::Galerie, this, 95);
    } catch (const std::exception& erreur) {
        MessageBar::showFailure(this, QString(), erreur);
        return;
    }
    if (!chemin)
        return;
    BlocOperateur& bloc = mtn ? m_mtn : m_orange;
    bloc.chemin = *chemin;
    majOperateur(bloc);
}

// Clears the path held by the form. The picture file itself is not deleted, and the stored setting
// changes at the next save.
void PaiementsElectroniquesSettingsPage::retirerQr(bool mtn) {
    BlocOperateur& bloc = mtn ? m_mtn : m_orange;
    bloc.chemin.clear();
    majOperateur(bloc);
}

// Opens the dialog for an addition, when the optional is empty, or for an edit. It is refused
// while the stored list is unreadable, since accounts entered then would sit beside a list the
// page has not been able to show.
void PaiementsElectroniquesSettingsPage::ajouterOuModifierCompte(
    const std::optional<CompteBancaire>& compte) {
    if (m_enregistrement || m_illisible)
        return;
    // The dialog is also told whether the list is empty and given a fresh identifier derived from
    // the clock. The merge below relies on identifiers: a known one replaces, an unknown one
    // appends.
    m_dialogue = new CompteBancaireDialog(
        compte, m_comptes.isEmpty(),
        ReglesPaiementsElectroniques::nouvelIdentifiantCompte(m_horloge.maintenantMicros()), this);
    m_dialogue->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once, so the result is handled when the dialog is accepted. It is copied out
    // of the dialog, which deletes itself on closing.
    connect(m_dialogue, &QDialog::accepted, this, [this, dialogue = m_dialogue] {
        if (!dialogue || !dialogue->resultat())
            return;
        CompteBancaire recu = *dialogue->resultat();
        // The other defaults are cleared before the merge, so the new choice wins. With A as
        // default and B edited to be default, A loses the mark, B is replaced in its place, and
        // the order A, B is kept.
        if (recu.parDefaut) {
            for (auto& c : m_comptes)
                c.parDefaut = false;
        }
        bool remplace = false;
        for (auto& c : m_comptes) {
            if (c.id == recu.id) {
                c = recu;
                remplace = true;
                break;
            }
        }
        if (!remplace)
            m_comptes << recu;
        m_comptes = ReglesPaiementsElectroniques::normaliserCompteParDefaut(m_comptes);
        majComptes();
    });
    m_dialogue->open();
}

// Changes the account in memory, to be stored at the next save. The list is normalised again
// because the active flag has changed, and the rows are rebuilt to show whatever default results.
void PaiementsElectroniquesSettingsPage::basculerCompte(const QString& id, bool actif) {
    for (auto& c : m_comptes) {
        if (c.id == id)
            c.actif = actif;
    }
    m_comptes = ReglesPaiementsElectroniques::normaliserCompteParDefaut(m_comptes);
    // Rebuilt after the switch's own signal has returned.
    QMetaObject::invokeMethod(
        this, [this] { majComptes(); }, Qt::QueuedConnection);
}

// Marks the matching account and unmarks all the others in one pass, so the old default needs no
// separate search.
void PaiementsElectroniquesSettingsPage::definirParDefaut(const QString& id) {
    for (auto& c : m_comptes)
        c.parDefaut = c.id == id;
    majComptes();
}

// Asks first and removes on confirmation. An identifier no longer in the list is ignored without a
// message.
void PaiementsElectroniquesSettingsPage::supprimerCompte(const QString& id) {
    const CompteBancaire* compte = nullptr;
    for (const auto& c : std::as_const(m_comptes)) {
        if (c.id == id) {
            compte = &c;
            break;
        }
    }
    if (!compte)
        return;
    // The pointer into the list is used for this text and no further. The two-argument form of arg
    // replaces both markers in one pass, so a bank name that itself contains "%2" is not altered
    // by the account number.
    const QString message =
        selon(compte->nomBanque + QLatin1Char('\n') + compte->numeroCompte +
                  QStringLiteral("\n\nCette action retire le compte des paramètres de paiement."),
              QStringLiteral("This removes the account %1 %2 from the payment settings.")
                  .arg(compte->nomBanque, compte->numeroCompte));
    auto* dialogue = ConfirmationDialog::demander(
        this, selon("Supprimer ce compte ?", "Delete this account?"), message, selon("Supprimer", "Delete"),
        selon("Annuler", "Cancel"), [this, id](bool oui) {
            if (!oui)
                return;
            // Searched again by identifier, because the answer comes later and the list may have
            // been replaced since. Normalising afterwards deals with the case where the default
            // account was the one removed.
            m_comptes.removeIf([&id](const CompteBancaire& c) { return c.id == id; });
            m_comptes = ReglesPaiementsElectroniques::normaliserCompteParDefaut(m_comptes);
            majComptes();
        });
    dialogue->setObjectName(QStringLiteral("paiement-compte-suppression"));
}

// Shows the errors under one operator's fields and tells whether it can be saved. An operator that
// is switched off passes with its old errors cleared, so half-filled hidden fields do not block
// the save.
bool PaiementsElectroniquesSettingsPage::validerOperateur(BlocOperateur& bloc) {
    if (!bloc.interrupteur->isChecked()) {
        bloc.nom->setErreur({});
        bloc.numero->setErreur({});
        return true;
    }
    const bool mtn = &bloc == &m_mtn;
    const QString messageNom =
        bloc.nom->text().trimmed().isEmpty()
            ? (mtn ? selon("Le nom du compte MTN est obligatoire.", "The MTN account name is required.")
                   : selon("Le nom du compte Orange est obligatoire.",
                           "The Orange account name is required."))
            : QString();
    // Empty means valid, as for the name. Both messages are worked out before either is shown, so
    // a missing name does not hide a wrong number.
    const QString messageNumero =
        ReglesPaiementsElectroniques::validerNumero(bloc.numero->text(), bloc.mot, francais());
    bloc.nom->setErreur(messageNom);
    bloc.numero->setErreur(messageNumero);
    return messageNom.isEmpty() && messageNumero.isEmpty();
}

// Reads the widgets and must therefore run on the interface thread; its result is a plain value
// that the save task can carry away. Names and codes lose their outer spaces, and numbers go
// through the shared normalisation. Fields of an operator that is off are included.
PaiementsElectroniquesSettings PaiementsElectroniquesSettingsPage::formulaire() const {
    PaiementsElectroniquesSettings p;
    p.mtnActif = m_mtn.interrupteur->isChecked();
    p.mtnNomCompte = m_mtn.nom->text().trimmed();
    p.mtnNumero = ReglesPaiementsElectroniques::normaliserNumero(m_mtn.numero->text());
    p.mtnCodeMarchand = m_mtn.code->text().trimmed();
    p.mtnQrImagePath = m_mtn.chemin;
    p.orangeActif = m_orange.interrupteur->isChecked();
    p.orangeNomCompte = m_orange.nom->text().trimmed();
    p.orangeNumero = ReglesPaiementsElectroniques::normaliserNumero(m_orange.numero->text());
    p.orangeCodeMarchand = m_orange.code->text().trimmed();
    p.orangeQrImagePath = m_orange.chemin;
    p.comptesBancaires = ReglesPaiementsElectroniques::normaliserCompteParDefaut(m_comptes);
    // The unreadable mark is handed back with the form, so the service can tell a list that could
    // not be read from one that is really empty.
    p.comptesBancairesIllisibles = m_illisible;
    return p;
}

// Validates, freezes a copy of the form, then saves it in the background. The guard repeats the
// button's disabled state, so a call by another route cannot start a second save or store a form
// that was never loaded.
void PaiementsElectroniquesSettingsPage::enregistrer() {
    if (m_enregistrement || !m_charge)
        return;
    // Both results are computed before they are tested. Joining the calls with && would skip
    // Orange when MTN is wrong and leave its errors unseen.
    const bool mtnValide = validerOperateur(m_mtn);
    const bool orangeValide = validerOperateur(m_orange);
    if (!mtnValide || !orangeValide)
        return;
    m_comptes = ReglesPaiementsElectroniques::normaliserCompteParDefaut(m_comptes);
    // Taken before the lock and captured by value, so the worker does not read widgets or page
    // members.
    const PaiementsElectroniquesSettings p = formulaire();
    m_enregistrement = true;
    retranslate();
    majEtat();
    // Shared by success and failure. The flag is lowered first, because retranslate and majEtat
    // both read it to restore the button's text and unlock the controls.
    const auto fin = [this] {
        m_enregistrement = false;
        retranslate();
        majEtat();
    };
    BackgroundTask::lancer(
        this, [&reglages = m_reglages, p] { reglages.enregistrerPaiementsElectroniques(p); },
        [this, fin] {
            fin();
            MessageBar::show(this,
                             selon("Paramètres de paiement électronique enregistrés.",
                                   "Electronic payment settings saved."),
                             MessageBar::Kind::Success);
        },
        [this, fin](std::exception_ptr erreur) {
            fin();
            MessageBar::show(this,
                             selon("Enregistrement impossible : ", "Unable to save: ") +
                                 BackgroundTask::message(erreur),
                             MessageBar::Kind::Error);
        });
}

// Acts on the stored settings at once, unlike the other account changes, which wait for the save
// button. It borrows m_enregistrement as its lock, so no save can run beside it.
void PaiementsElectroniquesSettingsPage::repartirDeListeVide() {
    if (m_enregistrement || !m_illisible)
        return;
    m_enregistrement = true;
    majEtat();
    BackgroundTask::lancer<bool>(
        this, [&reglages = m_reglages] { return reglages.repartirComptesBancairesDeListeVide(); },
        [this](bool) {
            // Lowered before charger, whose own calls to majEtat and retranslate would otherwise
            // keep the page locked and the button reading "Saving…".
            m_enregistrement = false;
            // The list as it now stands: empty, or mended by someone meanwhile.
            charger();
        },
        [this](std::exception_ptr erreur) {
            // On failure m_illisible is untouched, so the warning and this button stay and the
            // user can try again.
            m_enregistrement = false;
            majEtat();
            MessageBar::show(this,
                             selon("Enregistrement impossible : ", "Unable to save: ") +
                                 BackgroundTask::message(erreur),
                             MessageBar::Kind::Error);
        });
}

} // namespace zelvan
