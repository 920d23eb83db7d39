/*
 * Builds a scaffold whose body stacks a spinner and a form column, then switches between the two.
 * The widgets start without a parent, so the page places them through remplir.
 */
#include "ui/forms/module_form_skeleton.h"

#include "ui/feedback/circular_progress.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"

#include <QVBoxLayout>

namespace zelvan {

ModuleFormSkeleton::ModuleFormSkeleton(int margeVerticale)
    : m_cadre(new ZelvanModuleScaffold), m_progression(new CircularProgress(44)),
      m_colonne(new CenteredScrollColumn(640)) {
    auto* corps = new QWidget;
    auto* v = new QVBoxLayout(corps);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_progression, 1, Qt::AlignCenter);
    m_colonne->setCentrageVertical(false);
    m_colonne->setMarges(20, margeVerticale);
    // Equal stretch lets whichever of the two is visible fill the body, since a hidden widget
    // takes no room in the layout.
    v->addWidget(m_colonne, 1);
    m_cadre->setBody(corps);
}

void ModuleFormSkeleton::remplir(QWidget* page) const {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cadre);
}

void ModuleFormSkeleton::afficherChargement(bool enCours) const {
    m_progression->setVisible(enCours);
    m_colonne->setVisible(!enCours);
}

} // namespace zelvan
