#pragma once
// The hardware survey: a report of the machine sent to the online services.

// Not built yet: starts the survey task after the recommended settings were applied.
void HardwareSurvey_Start(void* surveyTask, bool previouslyConfigured);
