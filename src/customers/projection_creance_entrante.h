#pragma once

#include "payments/projection_financiere_entrante.h"

namespace zelvan {

// Customer receivables opened and paid on another device, over this subsystem's tables.
class ProjectionCreanceEntrante : public ProjectionFinanciereEntrante {
public:
    explicit ProjectionCreanceEntrante(const Horloge& horloge);
};

} // namespace zelvan
