// The test map's effect names, as its effect entities name them.
main()
{
	level._effect[ "impact" ] = loadfx( "vfx/weaponimpact/bullet_impact" );
	level._effect[ "spark" ] = loadfx( "weaponimpact/bullet_impact" );
}
