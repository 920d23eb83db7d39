/*
 * Combines a line edit with a label, a help line and an error line, and keeps their visibility,
 * accessible names and colours in step. The rule given by the caller turns the text into a
 * message; setErreur shows that message, hides the help and recolours the border. Hiding a
 * password depends on two flags, one for being a password field and one for being masked. Icons
 * and style sheet carry colours fixed when they are made, so a palette change rebuilds them all
 * through changeEvent.
 */
#include "ui/forms/text_field.h"

#include "ui/forms/form_style.h"
#include "ui/theme/styled_label.h"

#include <QAccessible>
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

TextField::TextField(QWidget* parent)
    : QWidget(parent), m_libelle(new StyledLabel({}, StyledLabel::Role::Secondaire, this)),
      m_edit(new QLineEdit(this)), m_aide(new StyledLabel({}, StyledLabel::Role::Secondaire, this)),
      m_erreur(new StyledLabel({}, StyledLabel::Role::Erreur, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_libelle->setBuddy(m_edit);
    FormStyle::appliquerPolice(m_libelle, m_libelle->font().pointSizeF() * 0.95, QFont::DemiBold);
    m_libelle->hide();
    m_edit->setMinimumHeight(FormStyle::hauteurControle);
    m_edit->setObjectName(QStringLiteral("champ"));
    m_aide->setWordWrap(true);
    FormStyle::appliquerPolice(m_aide, m_aide->font().pointSizeF() * 0.9);
    m_aide->hide();
    m_erreur->setWordWrap(true);
    m_erreur->setObjectName(QStringLiteral("champ-erreur"));
    FormStyle::appliquerPolice(m_erreur, m_erreur->font().pointSizeF() * 0.9);
    m_erreur->hide();
    layout->addWidget(m_libelle);
    layout->addWidget(m_edit);
    layout->addWidget(m_aide);
    layout->addWidget(m_erreur);

    connect(m_edit, &QLineEdit::returnPressed, this, &TextField::soumis);
    connect(m_edit, &QLineEdit::textChanged, this, &TextField::texteModifie);
    appliquerStyle();
}

void TextField::setLibelle(const QString& libelle) {
    m_libelle->setText(libelle);
    m_libelle->setVisible(!libelle.isEmpty());
    majNomAccessible();
}

QString TextField::libelle() const {
    return m_libelle->text();
}

void TextField::setIndication(const QString& indication) {
    m_edit->setPlaceholderText(indication);
    majNomAccessible();
}

void TextField::majNomAccessible() {
    const QString nom = m_libelle->text().isEmpty() ? m_edit->placeholderText() : m_libelle->text();
    m_edit->setAccessibleName(nom);
    // The glyph at the start only decorates the field; it is named after it.
    if (m_iconeDebutAction) {
        m_iconeDebutAction->setText(nom);
        // The line edit shows the action through a button of its own, which is found among the
        // associated objects. The line edit is in that list too and is skipped, or it would lose
        // its keyboard focus.
        for (QObject* o : m_iconeDebutAction->associatedObjects()) {
            if (auto* w = qobject_cast<QWidget*>(o); w && w != m_edit) {
                w->setAccessibleName(nom);
                w->setFocusPolicy(Qt::NoFocus);
            }
        }
    }
}

void TextField::setAide(const QString& aide) {
    m_aide->setText(aide);
    // Help and error are not shown together. isHidden() is asked rather than isVisible(), which is
    // also false while the parent window is not yet shown.
    m_aide->setVisible(!aide.isEmpty() && m_erreur->isHidden());
}

void TextField::setIconeDebut(std::optional<Glyphes::Glyphe> icone) {
    m_iconeDebut = icone;
    // The old action is always dropped and a new one made, even for the same glyph: changeEvent
    // relies on this to redraw the icon in the new colours. Without a glyph the pointer stays
    // null, which majNomAccessible tests.
    if (m_iconeDebutAction) {
        m_edit->removeAction(m_iconeDebutAction);
        delete m_iconeDebutAction;
        m_iconeDebutAction = nullptr;
    }
    if (icone) {
        m_iconeDebutAction =
            m_edit->addAction(Glyphes::icone(*icone, FormStyle::primaire(FormStyle::palettePour(this))),
                              QLineEdit::LeadingPosition);
        majNomAccessible();
    }
}

void TextField::setMotDePasse(bool motDePasse) {
    m_motDePasse = motDePasse;
    // m_masque starts true, so a field turned into a password field is hidden at once, with no
    // call to setMasque.
    m_edit->setEchoMode(motDePasse && m_masque ? QLineEdit::Password : QLineEdit::Normal);
    if (motDePasse) {
        m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    }
}

void TextField::ajouterBasculeMasquage() {
    // A second call would otherwise add a second toggle to the field.
    if (m_bascule) {
        return;
    }
    m_bascule = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_bascule->setObjectName(QStringLiteral("bascule-masquage"));
    // The toggle changes nothing by itself: whoever receives masquageDemande must call setMasque
    // to flip the text and the icon.
    connect(m_bascule, &QAction::triggered, this, &TextField::masquageDemande);
    majBascule();
}

void TextField::setTextesBascule(const QString& tipAfficher, const QString& tipMasquer) {
    m_tipAfficher = tipAfficher;
    m_tipMasquer = tipMasquer;
    majBascule();
}

void TextField::setMasque(bool masque) {
    m_masque = masque;
    // On a field that is not a password field the state is only remembered; setMotDePasse applies
    // it later.
    if (m_motDePasse) {
        m_edit->setEchoMode(masque ? QLineEdit::Password : QLineEdit::Normal);
    }
    majBascule();
}

void TextField::majBascule() {
    if (!m_bascule) {
        return;
    }
    // The icon and the tooltip tell what a click will do, not the present state: hidden text gets
    // the open eye and the "show" tooltip.
    m_bascule->setIcon(Glyphes::icone(m_masque ? Glyphes::Glyphe::Oeil : Glyphes::Glyphe::OeilBarre,
                                      FormStyle::primaire(FormStyle::palettePour(this))));
    const QString tip = m_masque ? m_tipAfficher : m_tipMasquer;
    m_bascule->setToolTip(tip);
    m_bascule->setText(tip);
    // The line edit shows the action as a tool button: name it by its tooltip.
    for (QObject* o : m_bascule->associatedObjects()) {
        if (auto* w = qobject_cast<QWidget*>(o); w && w != m_edit) {
            w->setAccessibleName(tip);
            w->setToolTip(tip);
        }
    }
}

void TextField::setRegle(Regle regle) {
    m_regle = std::move(regle);
}

bool TextField::valider() {
    // An empty std::function throws when called, so a field without a rule skips the call and is
    // accepted.
    const QString message = m_regle ? m_regle(text()) : QString();
    setErreur(message);
    return message.isEmpty();
}

void TextField::setErreur(const QString& message) {
    m_erreur->setText(message);
    m_erreur->setVisible(!message.isEmpty());
    // The help comes back once the error is cleared, but only if it has a text.
    m_aide->setVisible(message.isEmpty() && !m_aide->text().isEmpty());
    // Must come before appliquerStyle, which takes the border colour from this property.
    m_edit->setProperty("erreur", !message.isEmpty());
    m_edit->setAccessibleDescription(message);
    appliquerStyle();
}

QString TextField::erreur() const {
    return m_erreur->text();
}

QString TextField::text() const {
    return m_edit->text();
}
void TextField::setText(const QString& texte) {
    m_edit->setText(texte);
}

bool TextField::event(QEvent* event) {
    // A theme switch replaces the application palette: take the colours again.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        // changeEvent is called directly with a local PaletteChange, so a theme switch also
        // rebuilds the icons and not just the style sheet.
        QEvent changement(QEvent::PaletteChange);
        changeEvent(&changement);
    }
    return QWidget::event(event);
}

void TextField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The flag is up while appliquerStyle sets the sheet; a palette change caused by that would
    // otherwise start the styling again from inside itself.
    if (event->type() == QEvent::PaletteChange && !m_styleEnCours) {
        appliquerStyle();
        setIconeDebut(m_iconeDebut);
        majBascule();
    }
}

void TextField::appliquerStyle() {
    m_styleEnCours = true;
    const QPalette p = FormStyle::palettePour(this);
    const bool enErreur = m_edit->property("erreur").toBool();
    const QColor bord = enErreur ? FormStyle::erreur(p) : FormStyle::primaire(p);
    QColor bordInactif = FormStyle::desactive(p);
    // The focused border is one pixel thicker and the padding one pixel smaller, 2 + 11 against 1
    // + 12, so the text keeps its place when focus arrives.
    const QString style =
        QStringLiteral("QLineEdit#champ { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: %4px; padding: 0 12px; selection-background-color: %5; }"
                       "QLineEdit#champ:focus { border: 2px solid %3; padding: 0 11px; }"
                       "QLineEdit#champ:disabled { border-color: %6; color: %6; }")
            .arg(FormStyle::surface(p).name(QColor::HexArgb), FormStyle::texte(p).name(QColor::HexArgb),
                 bord.name(QColor::HexArgb), QString::number(FormStyle::rayon),
                 FormStyle::primaire(p).name(QColor::HexArgb), bordInactif.name(QColor::HexArgb));
    // As for the select field: the same sheet again would only polish the field once more.
    if (style != m_edit->styleSheet()) {
        m_edit->setStyleSheet(style);
    }
    m_styleEnCours = false;
}

} // namespace zelvan
