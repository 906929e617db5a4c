// _createfx generated. Do not touch!!
#include common_scripts\utility;
#include common_scripts\_createfx;

main()
{
	// CreateFX fx entities placed: 1

	ent = createExploder( "flare" );
	ent set_origin_and_angles( ( 0, 0, 160 ), ( 0, 0, 0 ) );
	ent.v[ "fxid" ] = "flare";
	ent.v[ "delay" ] = 0;
	ent.v[ "exploder" ] = "1";
}
