#include "app/ecran_erreur_demarrage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvan {

EcranErreurDemarrage::EcranErreurDemarrage(const QString& phrase, const QString& langue, QWidget* parent)
    : QWidget(parent), m_titre(new QLabel(this)), m_message(new QLabel(this)),
      m_quitter(new QPushButton(this)) {
    setObjectName(QStringLiteral("erreur-demarrage"));
    const bool en = langue == QLatin1String("en");

    m_titre->setObjectName(QStringLiteral("erreur-demarrage-titre"));
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setText(en ? QStringLiteral("ZelVan Rozududu cannot start")
                        : QStringLiteral("ZelVan Rozududu ne peut pas démarrer"));
    m_titre->setAccessibleName(m_titre->text());
    m_titre->setAlignment(Qt::AlignCenter);
    QFont police = m_titre->font();
    police.setBold(true);
    police.setPointSizeF(police.pointSizeF() * 1.4);
    m_titre->setFont(police);

    // The sentence names a path, which may hold any character: it is never read as markup.
    m_message->setObjectName(QStringLiteral("erreur-demarrage-message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(phrase);
    m_message->setAccessibleName(phrase);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    m_quitter->setObjectName(QStringLiteral("erreur-demarrage-quitter"));
    m_quitter->setText(en ? QStringLiteral("Quit") : QStringLiteral("Quitter"));
    m_quitter->setAccessibleName(m_quitter->text());
    m_quitter->setDefault(true);
    m_quitter->setMinimumWidth(160);
    connect(m_quitter, &QPushButton::clicked, this, [] { QApplication::exit(1); });

    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(32, 32, 32, 32);
    colonne->setSpacing(20);
    colonne->addStretch(1);
    colonne->addWidget(m_titre);
    // Without an alignment of its own the wrapped sentence takes the column's width: aligned,
    // it was given the height of one line and lost the rest of its text.
    colonne->addWidget(m_message);
    colonne->addWidget(m_quitter, 0, Qt::AlignHCenter);
    colonne->addStretch(1);
    m_quitter->setFocus();
}

QString EcranErreurDemarrage::phrase() const {
    return m_message->text();
}

} // namespace zelvan
