/*
 * Moves whole states between two stacks, newest at the back of each, without copying a grid.
 */
#include "world/scene/Verlauf.h"

#include <utility>

void TVerlauf::Merke(TStand Vorher)
{
    vor_.clear();
    zurueck_.push_back(std::move(Vorher));
    if (zurueck_.size() > kTiefe)
        zurueck_.pop_front();
}

TStand TVerlauf::NimmZurueck(TStand Jetzt)
{
    vor_.push_back(std::move(Jetzt));
    TStand stand = std::move(zurueck_.back());
    zurueck_.pop_back();
    return stand;
}

TStand TVerlauf::Wiederhole(TStand Jetzt)
{
    // Needs no trim: vor_ gives up one state below, so the total stays within kTiefe.
    zurueck_.push_back(std::move(Jetzt));
    TStand stand = std::move(vor_.back());
    vor_.pop_back();
    return stand;
}
