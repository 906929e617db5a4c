#include "sysinfo/hardware_survey.h"

void HardwareSurvey_Start(void*, bool) {}
