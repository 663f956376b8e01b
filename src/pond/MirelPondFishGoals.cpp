// The fish goals' parameters of the pond, from its tuning tree.
#include "pond/FishGoals.h"
#include "pond/MirelPond.h"

TFishGoalParameters CMirelPond::ReadFishGoals()
{
    return ReadFishGoalParameters(m_TuningControl);
}
