/*
 * Declares builtins without parameters or return values: arguments are read from the script VM's
 * current call, and results are pushed back to it.
 */
#pragma once
// The spline path functions of the general table.

void GScr_GetSplinePathCount();
void GScr_GetSplineSegmentCount();
void GScr_GetSplinePathValue();
void GScr_GetSplineSegmentInt();
void GScr_GetSplineSegmentName();
void GScr_GetSplineSegmentFloatA();
void GScr_GetSplineSegmentVectorA();
void GScr_GetSplineSegmentPair();
void GScr_GetSplineSegmentVectorB();
void GScr_GetSplineSegmentFloatB();
void GScr_GetSplinePosition();
void GScr_GetSplineTangent();
void GScr_LerpSplineSegmentPair();
