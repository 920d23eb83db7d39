/*
 * Builds the page that adds or edits a thermal printer, searches for devices, prints a test page
 * and saves. The connection type in m_type drives the display: choisirType changes it, then
 * majType shows the matching block and refreshes the device rows and buttons. Saving and testing
 * both turn the fields into a configuration with construireImprimante and check it before going
 * on. Search and test results come back through callbacks that hold a QPointer, since the page may
 * be gone by then.
 */
#include "printing/ui/imprimante_form_page.h"

#include "printing/imprimante_service.h"
#include "printing/page_test_imprimante.h"
#include "printing/services_impression.h"
#include "ui/background_task.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/theme/styled_label.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
const QString kConfigurer = QStringLiteral("impression.configurer");

// Treats blank text like a missing value, so that a field holding only spaces is stored as absent;
// other text comes back trimmed.
std::optional<QString> texteOuRien(const std::optional<QString>& texte) {
    if (!texte || texte->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return texte->trimmed();
}

// Gives a port only when the whole trimmed text is a number from 1 to 65535: " 9100 " gives 9100,
// while "0", "70000" and "91a0" give nothing.
std::optional<int> portValide(const QString& texte) {
    bool ok = false;
    const int port = texte.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// Under a detected device: its address, else its USB ids with "?" for a missing one.
QString detail(const ImprimanteDetectee& appareil) {
    if (appareil.adresse && !appareil.adresse->isEmpty()) {
        return *appareil.adresse;
    }
    // Only an absent id becomes "?": a vendor id of "1234" with no product id reads "1234:?".
    return appareil.vendorId.value_or(QStringLiteral("?")) + QLatin1Char(':') +
           appareil.productId.value_or(QStringLiteral("?"));
}
} // namespace

ImprimanteFormPage::ImprimanteFormPage(ServicesImpression& impression,
                                       std::optional<ImprimanteConfiguree> imprimante, QWidget* parent)
    : Page(parent), m_impression(impression), m_edition(std::move(imprimante)) {
    setObjectName(QStringLiteral("imprimante-form-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    layout->addWidget(m_cadre);
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(12);

    // A new printer starts from a default configuration, so the fields below can read depart in
    // both cases. Where a new printer needs another starting value, the line tests m_edition.
    const ImprimanteConfiguree depart = m_edition.value_or(ImprimanteConfiguree{});
    m_nom = new TextField;
    m_nom->setObjectName(QStringLiteral("imprimante-nom"));
    m_nom->setIconeDebut(Glyphes::Glyphe::Imprimante);
    m_nom->setText(m_edition ? depart.nom : QString());
    m_nom->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty()
                   ? selon(QStringLiteral("Nom obligatoire."), QStringLiteral("Name is required."))
                   : QString();
    });
    f->addWidget(m_nom);

    m_connexion = new SelectField;
    m_connexion->setObjectName(QStringLiteral("imprimante-connexion"));
    f->addWidget(m_connexion);
    // The drop-down carries the stored names as values, so the choice is turned back into a type
    // with depuisNom.
    connect(m_connexion, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        choisirType(TypesConnexionImprimante::depuisNom(valeur.toString()));
    });

    m_blocReseau = new QWidget;
    m_blocReseau->setObjectName(QStringLiteral("imprimante-bloc-reseau"));
    auto* reseau = new QVBoxLayout(m_blocReseau);
    reseau->setContentsMargins(0, 0, 0, 0);
    reseau->setSpacing(12);
    m_adresse = new TextField;
    m_adresse->setObjectName(QStringLiteral("imprimante-adresse-ip"));
    m_adresse->setIndication(QStringLiteral("192.168.1.100"));
    m_adresse->lineEdit()->setInputMethodHints(Qt::ImhPreferNumbers);
    // The Bluetooth address comes first because this field also carries it for an edited Bluetooth
    // printer: the block stays hidden, but construireImprimante reads the text back when no device
    // has been chosen.
    m_adresse->setText(depart.adresseBluetooth.value_or(depart.adresseIp.value_or(QString())));
    // The rule reads m_type when it runs, not when it is set, so an empty address is refused for a
    // network printer and accepted for the other types, whose block is hidden.
    m_adresse->setRegle([this](const QString& texte) {
        return m_type == TypeConnexionImprimante::reseau && texte.trimmed().isEmpty()
                   ? selon(QStringLiteral("Adresse IP obligatoire."),
                           QStringLiteral("IP address is required."))
                   : QString();
    });
    m_port = new TextField;
    m_port->setObjectName(QStringLiteral("imprimante-port"));
    m_port->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_port->setText(m_edition ? QString::number(depart.port) : QStringLiteral("9100"));
    // As with the address, a bad port counts only for a network printer; otherwise the user would
    // be stopped by a field that is not on screen.
    m_port->setRegle([this](const QString& texte) {
        return m_type == TypeConnexionImprimante::reseau && !portValide(texte)
                   ? selon(QStringLiteral("Le port doit être compris entre 1 et 65535."),
                           QStringLiteral("Port must be between 1 and 65535."))
                   : QString();
    });
    reseau->addWidget(m_adresse);
    reseau->addWidget(m_port);
    f->addWidget(m_blocReseau);

    m_blocRecherche = new QWidget;
    m_blocRecherche->setObjectName(QStringLiteral("imprimante-bloc-recherche"));
    auto* recherche = new QVBoxLayout(m_blocRecherche);
    recherche->setContentsMargins(0, 0, 0, 0);
    recherche->setSpacing(8);
    m_rechercher = new OutlinedButton;
    m_rechercher->setObjectName(QStringLiteral("imprimante-rechercher"));
    m_rechercher->setIcone(Glyphes::Glyphe::Recherche);
    connect(m_rechercher, &QPushButton::clicked, this, &ImprimanteFormPage::rechercher);
    recherche->addWidget(m_rechercher);
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("imprimante-detectees"));
    m_lignes = carte;
    m_lignesLayout = carte->contenu();
    m_lignesLayout->setContentsMargins(16, 10, 16, 6);
    m_lignesLayout->setSpacing(0);
    m_groupeLignes = new QButtonGroup(this);
    recherche->addWidget(m_lignes);
    f->addWidget(m_blocRecherche);

    // Labelled as the fields above it are.
    m_libelleLargeur = new StyledLabel({}, StyledLabel::Role::Secondaire);
    FormStyle::appliquerPolice(m_libelleLargeur, m_libelleLargeur->font().pointSizeF() * 0.95,
                               QFont::DemiBold);
    f->addWidget(m_libelleLargeur);
    m_largeur = new FilterChips(QStringLiteral("imprimante-largeur-"));
    m_largeur->setObjectName(QStringLiteral("imprimante-largeur"));
    m_largeur->setOptions({{QStringLiteral("58 mm"), 58}, {QStringLiteral("80 mm"), 80}});
    // Only 58 and 80 have a chip, so another stored width is shown as 58 and will be saved as 58.
    m_largeur->setValeur(depart.largeurPapierMm == 80 ? 80 : 58);
    f->addWidget(m_largeur);

    m_defaut = new SwitchRow;
    m_defaut->setObjectName(QStringLiteral("imprimante-defaut"));
    // A new printer starts as the default one.
    m_defaut->setChecked(m_edition ? depart.estImprimanteParDefaut : true);
    m_couper = new SwitchRow;
    m_couper->setObjectName(QStringLiteral("imprimante-couper"));
    m_couper->setChecked(depart.couperPapier);
    m_tiroir = new SwitchRow;
    m_tiroir->setObjectName(QStringLiteral("imprimante-tiroir"));
    m_tiroir->setChecked(depart.ouvrirTiroirCaisse);
    f->addWidget(m_defaut);
    f->addWidget(m_couper);
    f->addWidget(m_tiroir);

    m_test = new OutlinedButton;
    m_test->setObjectName(QStringLiteral("imprimante-test"));
    m_test->setIcone(Glyphes::Glyphe::Imprimante);
    connect(m_test, &QPushButton::clicked, this, &ImprimanteFormPage::imprimerTest);
    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("imprimante-enregistrer"));
    m_enregistrer->setIcone(Glyphes::Glyphe::Enregistrer);
    connect(m_enregistrer, &QPushButton::clicked, this, &ImprimanteFormPage::enregistrer);
    f->addSpacing(4);
    f->addWidget(m_test);
    f->addWidget(m_enregistrer);
    m_progression = new LinearProgressBar;
    m_progression->setObjectName(QStringLiteral("imprimante-progression"));
    m_progression->setVisible(false);
    f->addWidget(m_progression);
    f->addStretch(1);
    m_cadre->setBody(colonne);

    m_type = m_edition ? depart.typeConnexion : TypeConnexionImprimante::bluetooth;
    // The drop-down does not offer aucune, so a printer stored without a connection opens as
    // Bluetooth.
    if (m_type == TypeConnexionImprimante::aucune) {
        m_type = TypeConnexionImprimante::bluetooth;
    }
    // The stored USB ids are put back as the chosen device, so saving without a new search keeps
    // them. The device list itself stays empty until a search fills it.
    if (m_edition && depart.typeConnexion == TypeConnexionImprimante::usb) {
        m_choisie =
            ImprimanteDetectee{depart.nom, depart.identifiantUsb, depart.vendorIdUsb, depart.productIdUsb};
    }
    // Created once the save button exists, because it takes a reference to it. Its callback runs
    // majOccupation, which reads the busy state through occupe.
    m_sauvegarde =
        std::make_unique<EnregistrementFormulaire>(*this, *m_enregistrer, [this] { majOccupation(); });
    connectRetranslation();
    // Comes last because it touches widgets from the whole form and needs the starting type set
    // above.
    majType();
}

// Defined here because destroying the unique_ptr needs the complete EnregistrementFormulaire type.
ImprimanteFormPage::~ImprimanteFormPage() = default;

// Two kinds of work make the page busy: a test print, marked by m_occupe, and a save, tracked by
// m_sauvegarde. The null test covers calls made before the constructor has created the latter.
bool ImprimanteFormPage::occupe() const {
    return m_occupe || (m_sauvegarde && m_sauvegarde->enCours());
}

void ImprimanteFormPage::retranslate() {
    m_cadre->setTitle(m_edition
                          ? selon(QStringLiteral("Modifier l’imprimante"), QStringLiteral("Edit printer"))
                          : selon(QStringLiteral("Ajouter une imprimante"), QStringLiteral("Add printer")));
    m_nom->setLibelle(selon(QStringLiteral("Nom de l’imprimante"), QStringLiteral("Printer name")));
    m_connexion->setLibelle(selon(QStringLiteral("Connexion"), QStringLiteral("Connection")));
    QList<QPair<QString, QVariant>> options;
    for (const TypeConnexionImprimante type : TypesConnexionImprimante::proposes()) {
        // The label is what the user sees; the stored name is the value that comes back through
        // valeurChoisie, so translating a label never changes what is saved.
        options << qMakePair(TypesConnexionImprimante::libelle(type), TypesConnexionImprimante::nom(type));
    }
    m_connexion->setOptions(options);
    m_adresse->setLibelle(selon(QStringLiteral("Adresse IP"), QStringLiteral("IP address")));
    m_port->setLibelle(QStringLiteral("Port"));
    m_libelleLargeur->setText(selon(QStringLiteral("Largeur du papier"), QStringLiteral("Paper width")));
    m_defaut->setTitre(selon(QStringLiteral("Imprimante par défaut"), QStringLiteral("Default printer")));
    m_couper->setTitre(selon(QStringLiteral("Couper le papier"), QStringLiteral("Cut paper")));
    m_couper->setSousTitre(selon(QStringLiteral("Si l’imprimante possède un massicot"),
                                 QStringLiteral("If the printer has a cutter")));
    m_tiroir->setTitre(selon(QStringLiteral("Ouvrir le tiroir-caisse"), QStringLiteral("Open cash drawer")));
    m_tiroir->setSousTitre(selon(QStringLiteral("Si cette commande est prise en charge"),
                                 QStringLiteral("If this command is supported")));
    m_test->setText(selon(QStringLiteral("Imprimer une page de test"), QStringLiteral("Print test page")));
    m_enregistrer->setText(selon(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
    // The drop-down has just received new options, so its value is set again. majType also writes
    // the search button's text, which depends on both language and type.
    majType();
}

void ImprimanteFormPage::choisirType(TypeConnexionImprimante type) {
    // depuisNom gives aucune for a name it does not know, so such a value leaves the current type
    // in place.
    if (type == TypeConnexionImprimante::aucune) {
        return;
    }
    m_type = type;
    // Another kind finds other devices: what was found or chosen no longer applies.
    m_choisie.reset();
    m_detectees.clear();
    majType();
}

// Brings the widgets in line with m_type without changing the type, the chosen device or the
// detected ones, so it can be called again at will, as retranslate does.
void ImprimanteFormPage::majType() {
    m_connexion->setValeur(TypesConnexionImprimante::nom(m_type));
    const bool reseau = m_type == TypeConnexionImprimante::reseau;
    m_blocReseau->setVisible(reseau);
    m_blocRecherche->setVisible(!reseau);
    // The address and port are about to be hidden; an error left on them would show again when the
    // user returns to the network type.
    if (!reseau) {
        m_adresse->setErreur({});
        m_port->setErreur({});
    }
    m_rechercher->setText(
        m_type == TypeConnexionImprimante::usb
            ? selon(QStringLiteral("Rechercher les périphériques USB"), QStringLiteral("Search USB devices"))
            : selon(QStringLiteral("Rechercher les appareils appairés"),
                    QStringLiteral("Search paired devices")));
    majDetectees();
    majOccupation();
}

// Gives the radio buttons in the order majDetectees created them, so position i here is device i
// in m_detectees. choisirDetectee relies on that match.
QList<QRadioButton*> ImprimanteFormPage::lignesDetectees() const {
    return m_lignes->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

void ImprimanteFormPage::majDetectees() {
    // Each direct child widget of the card is removed, so the card must hold nothing but device
    // rows.
    for (QWidget* ancienne : m_lignes->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* bouton = qobject_cast<QRadioButton*>(ancienne)) {
            m_groupeLignes->removeButton(bouton);
        }
        ancienne->hide();
        // deleteLater acts only once control is back in the event loop. Detaching the old row now
        // keeps lignesDetectees from returning it among the new ones.
        ancienne->setParent(nullptr);
        ancienne->deleteLater();
    }
    for (qsizetype i = 0; i < m_detectees.size(); ++i) {
        const ImprimanteDetectee& appareil = m_detectees.at(i);
        // The device's name and address as plain text: a device names itself.
        auto* ligne = new QRadioButton(appareil.nom, m_lignes);
        ligne->setObjectName(QStringLiteral("imprimante-detectee-%1").arg(i));
        ligne->setAccessibleName(appareil.nom);
        ligne->setAccessibleDescription(detail(appareil));
        ligne->setMinimumHeight(28);
        // As wide as its text, so that a click beside the name does not choose it.
        ligne->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        FormStyle::appliquerPolice(ligne, 11.5, QFont::Medium);
        // Rows are rebuilt on a language change as well, so the mark is restored from m_choisie
        // rather than from the old buttons.
        ligne->setChecked(m_choisie && *m_choisie == appareil);
        m_groupeLignes->addButton(ligne);
        // The captured index is valid only for this set of rows, so a change to m_detectees must
        // be followed by a call to majDetectees.
        connect(ligne, &QRadioButton::clicked, this, [this, i] { choisirDetectee(static_cast<int>(i)); });
        auto* sousTitre = new StyledLabel(detail(appareil), StyledLabel::Role::Secondaire, m_lignes);
        sousTitre->setObjectName(QStringLiteral("imprimante-detectee-detail-%1").arg(i));
        sousTitre->setTextFormat(Qt::PlainText);
        sousTitre->setTaille(10);
        sousTitre->setContentsMargins(26, 0, 0, 8);
        m_lignesLayout->addWidget(ligne);
        m_lignesLayout->addWidget(sousTitre);
    }
    m_lignes->setVisible(!m_detectees.isEmpty());
}

void ImprimanteFormPage::choisirDetectee(int index) {
    if (index < 0 || index >= m_detectees.size()) {
        return;
    }
    m_choisie = m_detectees.at(index);
    // The device's own name fills a blank field only; a name the user has typed is kept.
    if (m_nom->text().trimmed().isEmpty()) {
        m_nom->setText(m_choisie->nom);
    }
    const auto lignes = lignesDetectees();
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        lignes.at(i)->setChecked(i == index);
    }
}

// Search and busy state are separate: a save or test print locks the test and save buttons and
// shows the bar, while a running search locks only its own button.
void ImprimanteFormPage::majOccupation() {
    const bool enCours = occupe();
    m_test->setEnabled(!enCours);
    m_enregistrer->setEnabled(!enCours);
    m_progression->setVisible(enCours);
    m_rechercher->setEnabled(!m_recherche);
    m_rechercher->setOccupe(m_recherche);
}

// Marks the start and end of a test print. A save does not pass here: m_sauvegarde calls
// majOccupation itself.
void ImprimanteFormPage::setOccupe(bool valeur) {
    m_occupe = valeur;
    majOccupation();
}

void ImprimanteFormPage::montrer(const QString& message, bool succes) {
    MessageBar::show(this, message, succes ? MessageBar::Kind::Success : MessageBar::Kind::Error);
}

// Builds a configuration from the form as it stands, saved or not. Only the connection members of
// the current type are filled, so a printer changed from USB to network loses its USB ids. For a
// new printer an identifier is requested on each call.
ImprimanteConfiguree ImprimanteFormPage::construireImprimante() const {
    ImprimanteConfiguree p;
    p.id = m_edition ? m_edition->id : m_impression.imprimantes().nouvelIdentifiant();
    p.nom = m_nom->text().trimmed();
    p.typeConnexion = m_type;
    if (m_type == TypeConnexionImprimante::bluetooth) {
        // A device picked from the list wins. Without one, or when it has no address, the hidden
        // address field supplies the one loaded with the edited printer.
        p.adresseBluetooth = m_choisie && texteOuRien(m_choisie->adresse) ? texteOuRien(m_choisie->adresse)
                                                                          : texteOuRien(m_adresse->text());
    }
    if (m_type == TypeConnexionImprimante::reseau) {
        p.adresseIp = texteOuRien(m_adresse->text());
    }
    // For Bluetooth and USB the port text is not checked by its rule, so unreadable text falls
    // back to 9100 instead of blocking the save.
    p.port = portValide(m_port->text()).value_or(9100);
    if (m_type == TypeConnexionImprimante::usb && m_choisie) {
        p.identifiantUsb = texteOuRien(m_choisie->adresse);
        p.vendorIdUsb = texteOuRien(m_choisie->vendorId);
        p.productIdUsb = texteOuRien(m_choisie->productId);
    }
    p.largeurPapierMm = m_largeur->valeur().toInt() == 80 ? 80 : 58;
    p.estImprimanteParDefaut = m_defaut->isChecked();
    p.couperPapier = m_couper->isChecked();
    p.ouvrirTiroirCaisse = m_tiroir->isChecked();
    return p;
}

void ImprimanteFormPage::rechercher() {
    // One search at a time: a second would share m_recherche, and the first to end would free the
    // button while the other was still running.
    if (m_recherche) {
        return;
    }
    m_recherche = true;
    majOccupation();
    // The type is copied because the user may change m_type before the answer arrives; the
    // callbacks compare against it and word their message from it.
    const TypeConnexionImprimante type = m_type;
    QPointer<ImprimanteFormPage> page(this);
    // Uses page without testing it, so a callback must check the pointer before calling this. Each
    // path through the callbacks must end here while the page lives, or the search button stays
    // locked.
    const auto finir = [page] {
        page->m_recherche = false;
        page->majOccupation();
    };
    m_impression.imprimantes().rechercherImprimantes(
        type,
        [page, finir, type](const QList<ImprimanteDetectee>& trouvees) {
            if (!page) {
                return;
            }
            if (page->m_type != type) {
                // The kind changed during the search: its devices belong to the other kind.
                finir();
                return;
            }
            page->m_detectees = trouvees;
            page->majDetectees();
            if (trouvees.isEmpty()) {
                page->montrer(selon(QStringLiteral("Aucune imprimante détectée."),
                                    QStringLiteral("No printer detected.")),
                              false);
            }
            finir();
        },
        [page, finir, type](std::exception_ptr) {
            if (!page) {
                return;
            }
            page->montrer(
                type == TypeConnexionImprimante::bluetooth
                    ? selon(QStringLiteral("Permission Bluetooth refusée ou Bluetooth indisponible."),
                            QStringLiteral("Bluetooth permission denied or Bluetooth unavailable."))
                    : selon(QStringLiteral("Recherche des périphériques impossible."),
                            QStringLiteral("Unable to search for devices.")),
                false);
            finir();
        });
}

void ImprimanteFormPage::enregistrer() {
    // The three results are stored first so that each field is validated; chaining the calls with
    // && would stop at the first bad one and leave the others unchecked.
    const bool nomValide = m_nom->valider();
    const bool adresseValide = m_adresse->valider();
    const bool portAccepte = m_port->valider();
    if (!nomValide || !adresseValide || !portAccepte || occupe()) {
        return;
    }
    const ImprimanteConfiguree imprimante = construireImprimante();
    // The field rules look at one text each; this checks the finished configuration, and a message
    // from it stops the save.
    if (const auto message = imprimante.valider()) {
        montrer(*message, false);
        return;
    }
    // The task captures the service pointer and a copy of the configuration, not the page, so the
    // worker reads no widget. The service must outlive the task.
    ImprimanteService* service = &m_impression.imprimantes();
    // The write runs on a worker; the form's one save keeps the buttons busy meanwhile, closes
    // the page with true or shows the failure after the prefix.
    m_sauvegarde->lancerEnTache<bool>(
        [service, imprimante] {
            service->enregistrerImprimante(imprimante);
            return true;
        },
        [](const bool&) -> EnregistrementFormulaire::Issue { return QVariant(true); },
        selon(QStringLiteral("Enregistrement impossible : "), QStringLiteral("Unable to save: ")));
}

// Prints with the values now in the form, so a printer can be tried before it is saved. Nothing is
// stored here.
void ImprimanteFormPage::imprimerTest() {
    if (occupe()) {
        return;
    }
    const ImprimanteConfiguree imprimante = construireImprimante();
    if (const auto message = imprimante.valider()) {
        montrer(*message, false);
        return;
    }
    // From here on each way out must call setOccupe(false), or the test and save buttons stay
    // disabled.
    setOccupe(true);
    QByteArray octets;
    try {
        octets = m_impression.pageTest().generer(TypesConnexionImprimante::libelle(imprimante.typeConnexion),
                                                 imprimante.couperPapier, imprimante.largeurPapierMm);
    } catch (const std::exception& erreur) {
        setOccupe(false);
        MessageBar::showFailure(this, {}, erreur);
        return;
    }
    QPointer<ImprimanteFormPage> page(this);
    m_impression.imprimantes().imprimerTicket(octets, imprimante, kConfigurer,
                                              [page](const ResultatImpression& r) {
                                                  // The print may end after the page has been closed;
                                                  // its result is then dropped.
                                                  if (!page) {
                                                      return;
                                                  }
                                                  page->setOccupe(false);
                                                  page->montrer(r.message, r.reussi());
                                              });
}

} // namespace zelvan
