#include "world/engine/MEngine.h"

#include "runtime/Checked.h"

TMasseEngine::TMasseEngine(TCommunication& ACommunication) : TGrafikObject(ACommunication)
{
    Zellen.fill(TZelle{0, 0});
}

TMasseEngine::~TMasseEngine()
{
    for (TMasse* masse : Massen)
        delete masse; // its destructor empties the entry
}

void TMasseEngine::StepMasses()
{
    for (TMasse* masse : Massen)
        if (masse != nullptr)
            masse->Step();
}

TZelle& TMasseEngine::Zelle(int x, int y)
{
    return Zellen[static_cast<std::size_t>(Index(CheckIndex(x, 0, kGridWidth - 1), CheckIndex(y, 0, kGridHeight - 1)))];
}

const TZelle& TMasseEngine::Zelle(int x, int y) const
{
    return Zellen[static_cast<std::size_t>(Index(CheckIndex(x, 0, kGridWidth - 1), CheckIndex(y, 0, kGridHeight - 1)))];
}

TMasse::TMasse(TCommunication& ACommunication, TMasseEngine& AEngine)
    : TGrafikObject(ACommunication), Engine(AEngine)
{
    // Numbers are handed out from 1 up; a freed number is taken again. When 1..255 are all taken
    // the check of index 256 fails, and the table stays as it was.
    int n = 1;
    while (Engine.Massen[static_cast<std::size_t>(CheckIndex(n, 0, 255))] != nullptr)
        ++n;
    Nummer = static_cast<std::uint8_t>(n);
    Engine.Massen[Nummer] = this;
}

TMasse::~TMasse()
{
    Engine.Massen[Nummer] = nullptr;
}
