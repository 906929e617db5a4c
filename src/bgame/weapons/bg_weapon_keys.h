#pragma once
// Stored offsets of the WeaponDef fields that the weapon state machine, the aiming rules and the
// weapon view motion read through the getters, where the record layout gives the field no name.
// Keys the getter list carries without a meaning come first; the rest take unused bytes of the
// record outside its pointer fields. Every key is part of the asset format: attachment
// overrides name these fields by them.

// Flags (u8).
constexpr int WEAPON_KEY_ADS_IN_RECHAMBER = 2348;
constexpr int WEAPON_KEY_CANNOT_FIRE = 3473;
constexpr int WEAPON_KEY_NEEDS_GROUND = 3482;
constexpr int WEAPON_KEY_LOCKON_REQUIRED = 3487;
constexpr int WEAPON_KEY_TARGET_CLEARANCE = 3495;
constexpr int WEAPON_KEY_CLIP_ONLY = 3499;
constexpr int WEAPON_KEY_NO_AMMO_PICKUP = 3507;
constexpr int WEAPON_KEY_UNSELECTABLE_WHEN_EMPTY = 3552;
constexpr int WEAPON_KEY_MOTION_TRACKER = 3554;  // the weapon carries a motion tracker
constexpr int WEAPON_KEY_RELOAD_FULL_STEPS = 3562;
constexpr int WEAPON_KEY_ALT_MODE_RELOAD = 3563;
constexpr int WEAPON_KEY_DETONATE = 3518;         // detonatable by the fire button
constexpr int WEAPON_KEY_DETONATE_SECOND = 3519;  // detonatable, the second kind
constexpr int WEAPON_KEY_NO_HOLD = 3520;
constexpr int WEAPON_KEY_HOLD_UNTIL_COOKED = 3521;
constexpr int WEAPON_KEY_CANCELABLE = 3522;
constexpr int WEAPON_KEY_FUSE_IN_HAND = 3523;
constexpr int WEAPON_KEY_HELD_WEAPON_STYLE = 3524;
constexpr int WEAPON_KEY_EMP_BLOCKED = 3525;
constexpr int WEAPON_KEY_MOUNTED_ALLOWS_ADS = 3526;
constexpr int WEAPON_KEY_NO_EMPTY_RAISE = 3527;      // raised with the plain raise when empty
constexpr int WEAPON_KEY_NO_KNIFE_RECOVERY = 3528;  // read from the definition, no overrides
constexpr int WEAPON_KEY_NO_DUAL_WIELD = 3211;      // scripts never give it for both hands

// Integers: the ones the getter list names for the state machine.
constexpr int WEAPON_KEY_OFFHAND_CLASS = 1612;
constexpr int WEAPON_KEY_ADS_RELOAD_END_MARGIN = 2644;  // ms
constexpr int WEAPON_KEY_DETONATE_TIME = 2668;
constexpr int WEAPON_KEY_DETONATE_DELAY = 2672;
constexpr int WEAPON_KEY_COOK_HOLD_TIME = 3060;  // ms; non-zero makes the item cookable
// The HUD's aimed lock-on sight shows for javelin 1 (u32).
constexpr int WEAPON_KEY_JAVELIN = 2740;

// Floats: hip spread (its limits are the stance spread pairs 2364-2392).
constexpr int WEAPON_KEY_SPREAD_DECAY = 2424;  // per second, in units of 255
constexpr int WEAPON_KEY_SPREAD_CROUCH_DECAY = 2428;
constexpr int WEAPON_KEY_SPREAD_PRONE_DECAY = 2432;
constexpr int WEAPON_KEY_SPREAD_TURN_ADD = 2436;
constexpr int WEAPON_KEY_SPREAD_MOVE_ADD = 2440;
constexpr int WEAPON_KEY_SPREAD_FIRE_ADD = 2444;
constexpr int WEAPON_KEY_SPREAD_STAND_MIN = 2364;
constexpr int WEAPON_KEY_SPREAD_CROUCH_MIN = 2368;
constexpr int WEAPON_KEY_SPREAD_PRONE_MIN = 2372;
constexpr int WEAPON_KEY_SPREAD_STAND_MAX = 2376;
constexpr int WEAPON_KEY_SPREAD_CROUCH_MAX = 2388;
constexpr int WEAPON_KEY_SPREAD_PRONE_MAX = 2392;
// Aim idle (seconds) and sway.
constexpr int WEAPON_KEY_ADS_IDLE_ENABLE = 2488;
constexpr int WEAPON_KEY_ADS_IDLE_DELAY = 2492;
constexpr int WEAPON_KEY_ADS_IDLE_IN = 2516;
constexpr int WEAPON_KEY_ADS_IDLE_OUT = 2520;
constexpr int WEAPON_KEY_MOUNTED_ADS_TIME = 2532;  // ms
constexpr int WEAPON_KEY_SWAY_SCALE = 2572;
constexpr int WEAPON_KEY_ADS_SWAY_SCALE = 2576;
constexpr int WEAPON_KEY_SWAY_SPEED = 2580;
constexpr int WEAPON_KEY_ADS_SWAY_SPEED = 2584;
// The ramp of mounted weapons (seconds).
constexpr int WEAPON_KEY_RAMP_RISE_TIME = 2888;
constexpr int WEAPON_KEY_RAMP_FALL_TIME = 2892;

// Weapon view motion. Vectors are three consecutive floats.
constexpr int WEAPON_KEY_CROUCH_POS = 1396;
constexpr int WEAPON_KEY_PRONE_POS = 1408;
constexpr int WEAPON_KEY_RUN_POS = 1420;  // standing, then its angles
constexpr int WEAPON_KEY_RUN_ANGLES = 1432;
constexpr int WEAPON_KEY_CROUCH_RUN_POS = 1444;
constexpr int WEAPON_KEY_CROUCH_RUN_ANGLES = 1456;
constexpr int WEAPON_KEY_PRONE_RUN_POS = 1468;
constexpr int WEAPON_KEY_PRONE_RUN_ANGLES = 1480;
constexpr int WEAPON_KEY_STRAFE_POS = 1492;
constexpr int WEAPON_KEY_STRAFE_ANGLES = 1504;
constexpr int WEAPON_KEY_RUN_THRESHOLD = 1516;
constexpr int WEAPON_KEY_CROUCH_RUN_THRESHOLD = 1520;
constexpr int WEAPON_KEY_PRONE_RUN_THRESHOLD = 1524;
constexpr int WEAPON_KEY_POS_LERP_RATE = 1528;
constexpr int WEAPON_KEY_ANGLE_LERP_RATE = 1532;
constexpr int WEAPON_KEY_PRONE_POS_LERP_RATE = 1536;
constexpr int WEAPON_KEY_PRONE_ANGLE_LERP_RATE = 1540;
constexpr int WEAPON_KEY_ADS_PITCH_OFFSET = 1544;
constexpr int WEAPON_KEY_SWAY_RAMP_FACTOR = 1548;
constexpr int WEAPON_KEY_BOB_PITCH = 1552;
constexpr int WEAPON_KEY_BOB_YAW = 1556;
constexpr int WEAPON_KEY_VIEW_BOB_PITCH = 1560;
constexpr int WEAPON_KEY_VIEW_BOB_YAW = 1564;
constexpr int WEAPON_KEY_ADS_BOB_FACTOR = 1568;
constexpr int WEAPON_KEY_ADS_VIEW_BOB = 2172;
constexpr int WEAPON_KEY_SWAY_CROUCH_FACTOR = 2176;
constexpr int WEAPON_KEY_SWAY_PRONE_FACTOR = 2180;
// Turn sway: maximum, lerp speed, pitch scale, yaw scale, sideways and up; then the aimed six.
constexpr int WEAPON_KEY_TURN_SWAY = 2184;
constexpr int WEAPON_KEY_ADS_TURN_SWAY = 2208;
// Springs: two limits, acceleration, maximum speed, damping and friction; hip then aimed.
constexpr int WEAPON_KEY_SPRING = 2544;
constexpr int WEAPON_KEY_ADS_SPRING = 2396;
