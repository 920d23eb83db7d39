/*
 * Draws a focusable date row and runs its optional calendar pop-up. A click or key emits
 * choixDemande; the field listens to its own signal and opens the pop-up if activerCalendrier was
 * called, while a page can listen to the same signal to show its own picker. Validating stores the
 * day through setDate and then emits dateChoisie. Changes to the date, the empty texts or the
 * language end in majAffichage, which keeps the text, the accessible description and the trailing
 * icon in step.
 */
#include "ui/forms/champ_date.h"

#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/page.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

ChampDate::ChampDate(bool effacable, QWidget* parent)
    : QFrame(parent), m_effacable(effacable), m_libelle(new StyledLabel({}, StyledLabel::Role::Secondaire)),
      m_valeur(new StyledLabel), m_effacer(new QToolButton),
      m_chevron(new IconView(Glyphes::Glyphe::Chevron, 20)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(58);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 8, 10, 8);
    h->setSpacing(12);
    auto* icone = new IconView(Glyphes::Glyphe::CalendrierJours, 22);
    icone->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    h->addWidget(icone, 0, Qt::AlignVCenter);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    m_libelle->setTaille(9.5, QFont::DemiBold);
    m_valeur->setObjectName(QStringLiteral("date-value"));
    m_valeur->setTaille(11.5);
    textes->addWidget(m_libelle);
    textes->addWidget(m_valeur);
    h->addLayout(textes, 1);
    m_effacer->setObjectName(QStringLiteral("date-clear"));
    m_effacer->setAutoRaise(true);
    m_effacer->setIcon(
        Glyphes::icone(Glyphes::Glyphe::Fermer, QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    m_effacer->setIconSize(QSize(18, 18));
    // The click is just passed on: the date stays until the owner answers by calling setDate
    // without a value.
    connect(m_effacer, &QToolButton::clicked, this, &ChampDate::effacementDemande);
    h->addWidget(m_effacer, 0, Qt::AlignVCenter);
    m_chevron->setCouleur(QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    h->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // The flag is tested at each request, so activerCalendrier may be called at any time after
    // construction. Other listeners still receive the signal when the built-in calendar is on.
    connect(this, &ChampDate::choixDemande, this, [this] {
        if (m_calendrierIntegre)
            ouvrirCalendrier();
    });
    // Comes last because it shows the chevron: before the layout gave it a parent, showing it
    // would open it as a separate window.
    retraduire();
}

// Just stored: the bounds are read when the pop-up is built, so one already on screen keeps its
// old range, and the current date is not checked against the new one.
void ChampDate::setPlage(const std::optional<QDate>& minimum, const std::optional<QDate>& maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

void ChampDate::activerCalendrier(const QString& titre) {
    m_calendrierIntegre = true;
    m_titreCalendrier = titre;
}

QDialog* ChampDate::calendrierOuvert() const {
    return m_popup && m_popup->isVisible() ? m_popup : nullptr;
}

// A closed pop-up is kept until the next opening replaces it, so this can return the calendar of a
// pop-up no longer on screen; calendrierOuvert() tells the two apart.
QCalendarWidget* ChampDate::calendrier() const {
    return m_popup ? m_popup->findChild<QCalendarWidget*>() : nullptr;
}

QDialog* ChampDate::ouvrirCalendrier() {
    if (calendrierOuvert())
        return m_popup;
    // The closed pop-up is replaced rather than reused, so that the title, range and language are
    // read afresh. Deletion is deferred because events may still be pending for it.
    if (m_popup)
        m_popup->deleteLater();
    auto* dialogue = new QDialog(this);
    m_popup = dialogue;
    dialogue->setObjectName(QStringLiteral("date-picker"));
    dialogue->setModal(true);
    dialogue->setWindowTitle(m_titreCalendrier.isEmpty() ? libelle() : m_titreCalendrier);
    auto* v = new QVBoxLayout(dialogue);
    v->setContentsMargins(16, 16, 16, 16);
    auto* titre = new StyledLabel(dialogue->windowTitle());
    titre->setTaille(12.5, QFont::DemiBold);
    v->addWidget(titre);
    auto* calendrier = new QCalendarWidget;
    calendrier->setObjectName(QStringLiteral("date-picker-calendar"));
    calendrier->setAccessibleName(dialogue->windowTitle());
    calendrier->setGridVisible(false);
    // A missing bound falls back to the year 1900 or 2200. The range is set before the selection
    // because the calendar holds its selected day within the range.
    calendrier->setDateRange(m_minimum.value_or(QDate(1900, 1, 1)), m_maximum.value_or(QDate(2200, 12, 31)));
    // Opens on the field's date, or its last allowed day, brought into the range; with
    // neither, on the calendar's own day.
    if (std::optional<QDate> depart = m_date ? m_date : m_maximum) {
        // With a range from the 10th to the 20th of a month, a field holding the 25th opens on the
        // 20th and one holding the 5th on the 10th. This moves the starting day alone: m_date
        // changes on validation, not on opening.
        if (m_minimum && *depart < *m_minimum)
            depart = m_minimum;
        if (m_maximum && *depart > *m_maximum)
            depart = m_maximum;
        calendrier->setSelectedDate(*depart);
    }
    v->addWidget(calendrier);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    auto* annuler = new OutlinedButton(Page::selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    annuler->setObjectName(QStringLiteral("date-picker-cancel"));
    auto* valider = new PrimaryButton(Page::selon(QStringLiteral("Valider"), QStringLiteral("Validate")));
    valider->setObjectName(QStringLiteral("date-picker-ok"));
    elargirPourLibelle(annuler);
    elargirPourLibelle(valider);
    boutons->addWidget(annuler);
    boutons->addWidget(valider);
    v->addLayout(boutons);
    connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    // The day is stored before dateChoisie is emitted, so a listener that calls date() reads the
    // new value. Cancelling has no such handler and leaves the date as it was.
    connect(valider, &QPushButton::clicked, dialogue, [this, dialogue, calendrier] {
        const QDate jour = calendrier->selectedDate();
        dialogue->accept();
        setDate(jour);
        emit dateChoisie(jour);
    });
    dialogue->open();
    return dialogue;
}

void ChampDate::setLibelle(const QString& libelle) {
    m_libelle->setText(libelle);
    setAccessibleName(libelle);
}

QString ChampDate::libelle() const {
    return m_libelle->text();
}

// Emits nothing, so a page can fill the field from its data without mistaking that for a choice by
// the user.
void ChampDate::setDate(const std::optional<QDate>& date) {
    m_date = date;
    majAffichage();
}

QString ChampDate::texteAffiche() const {
    return m_valeur->text();
}

void ChampDate::setTexteSansDate(const QString& francais, const QString& anglais) {
    m_sansDateFr = francais;
    m_sansDateEn = anglais;
    majAffichage();
}

void ChampDate::retraduire() {
    const QString tip = Page::selon(QStringLiteral("Effacer la date"), QStringLiteral("Clear date"));
    m_effacer->setToolTip(tip);
    m_effacer->setAccessibleName(tip);
    majAffichage();
}

void ChampDate::majAffichage() {
    m_valeur->setText(m_date ? m_date->toString(QStringLiteral("dd/MM/yyyy"))
                             : Page::selon(m_sansDateFr, m_sansDateEn));
    setAccessibleDescription(m_valeur->text());
    // The clear button and the chevron share the end of the row and exactly one is shown: a
    // clearable field with a date gets the button, any other case the chevron.
    const bool effacer = m_effacable && m_date.has_value();
    m_effacer->setVisible(effacer);
    m_chevron->setVisible(!effacer);
}

void ChampDate::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release inside the row, so a user who pressed by mistake can slide out of it to
    // cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled()) {
        emit choixDemande();
    }
    QFrame::mouseReleaseEvent(event);
}

void ChampDate::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit choixDemande();
        // Returning without the base call leaves the event accepted; otherwise Enter would travel
        // up and could press the default button of an enclosing dialog.
        return;
    }
    QFrame::keyPressEvent(event);
}

void ChampDate::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the
    // widget: a row 200 wide is outlined from 0.5 to 199.5.
    const QRectF zone = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focus = hasFocus();
    p.setPen(QPen(QColor::fromRgb(focus ? ModuleTheme::primary : ModuleTheme::divider), focus ? 2 : 1));
    p.setBrush(QColor::fromRgb(ModuleTheme::surface));
    p.drawRoundedRect(zone, 12, 12);
    QFrame::paintEvent(event);
}

} // namespace zelvan
