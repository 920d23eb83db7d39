#include "ui/application_zelvan.h"

#include "core/evenements_en_cours.h"

namespace zelvan {

ApplicationZelvan::ApplicationZelvan(int& argc, char** argv) : QApplication(argc, argv) {}

bool ApplicationZelvan::notify(QObject* receveur, QEvent* evenement) {
    struct Portee {
        Portee() { EvenementsEnCours::entrer(); }
        ~Portee() { EvenementsEnCours::sortir(); }
        Portee(const Portee&) = delete;
        Portee& operator=(const Portee&) = delete;
    } portee;
    return QApplication::notify(receveur, evenement);
}

} // namespace zelvan
