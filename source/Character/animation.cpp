// Character animation class calls (placeholder).
#include "source/Character/animation.h"

int Norv::Character::Animation::s_inits = 0;
int Norv::Character::Animation::s_updates = 0;
int Norv::Character::Animation::s_shutdowns = 0;
int Norv::Character::SkeletonData::s_shutdowns = 0;
